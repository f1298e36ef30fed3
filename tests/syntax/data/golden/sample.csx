; A scheme of a made-up language.
[Main]
SupportedFiles=;ABC;
MatchCase=yes
SingleComment=;
StringStart="
KeywordChars=abcdefghijklmnopqrstuvwxyz

[Keywords 1]
begin
end

[TextColours]
String=128
Comment=32768
