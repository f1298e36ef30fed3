; Colouring of Go sources. Raw strings (between backquotes) are the Somethink range, drawn in the
; string colour, because a backslash escapes nothing in them.
[Main]
SupportedFiles=;GO;
MatchCase=1
Exponential=1
SingleComment=//
CommentStart=/*
CommentEnd=*/
StringStart="
StringEnd="
AltStringStart='
AltStringEnd='
StringContinue=\
KeywordChars=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_
HighlightChars={}()[];,
HexPrefix=0x
SomethinkStart=`
SomethinkEnd=`

[Keywords 1]
break
case
chan
const
continue
default
defer
else
fallthrough
for
func
go
goto
if
import
interface
map
package
range
return
select
struct
switch
type
var

[Keywords 2]
any
bool
byte
comparable
complex64
complex128
error
float32
float64
int
int8
int16
int32
int64
rune
string
uint
uint8
uint16
uint32
uint64
uintptr

[Keywords 3]
true
false
iota
nil

[Keywords 4]
append
cap
clear
close
complex
copy
delete
imag
len
make
max
min
new
panic
print
println
real
recover

[TextColours]
String=128
Number=8421376
Somethink=128
