; Colouring of settings files.
[Main]
SupportedFiles=;INI;CONF;CFG;CSX;DESKTOP;INF;PROPERTIES;
MatchCase=0
Exponential=0
SingleComment=;
AltSingleComment=#
StringStart="
StringEnd="
KeywordChars=_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789
HighlightChars=[]=

[Keywords 1]
true
false
yes
no
on
off

[TextColours]
String=128
Number=8421376
