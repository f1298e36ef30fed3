; Colouring of Python sources.
[Main]
SupportedFiles=;PY;PYW;PYI;
MatchCase=1
Exponential=1
SingleComment=#
StringStart="
StringEnd="
AltStringStart='
AltStringEnd='
StringContinue=\
KeywordChars=_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789
HighlightChars=()[]{}:,
HexPrefix=0x

[Keywords 1]
and
as
assert
async
await
break
class
continue
def
del
elif
else
except
finally
for
from
global
if
import
in
is
lambda
nonlocal
not
or
pass
raise
return
try
while
with
yield
match
case

[Keywords 2]
True
False
None

[Keywords 3]
self
cls

[Keywords 4]
print
len
range
open
str
int
float
list
dict
set
tuple
bool
bytes
isinstance
enumerate
zip
super
object
Exception

[TextColours]
String=128
Number=8421376
