; Colouring of settings files: INI files, desktop entries, systemd units and TOML.
[Main]
SupportedFiles=;INI;CONF;CFG;CNF;DESKTOP;INF;PROPERTIES;SERVICE;SOCKET;TIMER;TOML;REG;
MatchCase=0
Exponential=0
SingleComment=;
AltSingleComment=#
StringStart="
StringEnd="
KeywordChars=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_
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
