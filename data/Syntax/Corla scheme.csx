; Colouring of the scheme files themselves (.csx). Semicolons start a comment only at the start of a
; line, so the Preprocessor marker does that job and its colour is the comment's; values are taken
; as they stand, so no string is coloured.
[Main]
SupportedFiles=;CSX;
MatchCase=0
Exponential=0
KeywordChars=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_
HighlightChars=[]=
Preprocessor=;

[Keywords 1]
Main
Keywords
TextColours
BackgroundColours
Parametrs

[Keywords 2]
SupportedFiles
MatchCase
Exponential
SingleComment
AltSingleComment
SingleCommentEnd
SingleCommentExt
CommentStart
CommentEnd
AltCommentStart
AltCommentEnd
StringStart
StringEnd
AltStringStart
AltStringEnd
StringContinue
KeywordStart
KeywordEnd
PrekeywordChars
KeywordChars
HighlightChars
HexPrefix
Preprocessor
SomethinkStart
SomethinkEnd

[Keywords 3]
NormalText
String
KeywordLimitation
Keyword1
Keyword2
Keyword3
Keyword4
Parametr
Comment
Number
Somethink

[Keywords 4]
true
false
yes
no

[TextColours]
String=128
Number=8421376
Preprocessor=32768
