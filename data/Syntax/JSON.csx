; Colouring of JSON data; the comments of JSON with comments and JSON5 are understood too.
[Main]
SupportedFiles=;JSON;JSONC;JSON5;JSONL;NDJSON;GEOJSON;WEBMANIFEST;
MatchCase=1
Exponential=1
SingleComment=//
CommentStart=/*
CommentEnd=*/
StringStart="
StringEnd="
StringContinue=\
KeywordChars=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_
HighlightChars={}[]:,
HexPrefix=0x

[Keywords 1]
true
false
null

[Keywords 2]
Infinity
NaN

[TextColours]
String=128
Number=8421376
