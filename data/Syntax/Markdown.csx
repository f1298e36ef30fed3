; Colouring of Markdown texts: headings take the preprocessor colour, fenced code blocks and
; code spans the string colour, HTML comments the comment colour; list numbers are numbers.
[Main]
SupportedFiles=;MD;MARKDOWN;MKD;MKDN;MDOWN;MDWN;MDTXT;
MatchCase=1
Exponential=0
CommentStart=<!--
CommentEnd=-->
StringStart=```
StringEnd=```
AltStringStart=`
AltStringEnd=`
KeywordChars=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_
HighlightChars=*_>|[]()!
Preprocessor=#

[Keywords 1]
NOTE
TIP
IMPORTANT
WARNING
CAUTION
TODO
FIXME

[TextColours]
String=128
Number=8421376
Preprocessor=8388608
