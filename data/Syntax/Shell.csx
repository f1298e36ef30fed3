; Colouring of shell scripts.
[Main]
SupportedFiles=;SH;BASH;KSH;ZSH;BASHRC;PROFILE;
MatchCase=1
Exponential=0
SingleComment=#
StringStart="
StringEnd="
AltStringStart='
AltStringEnd='
StringContinue=\
KeywordChars=_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789
HighlightChars=$|&;()[]{}<>
HexPrefix=0x

[Keywords 1]
if
then
else
elif
fi
case
esac
for
select
while
until
do
done
in
function
time
return
break
continue

[Keywords 2]
echo
printf
read
cd
pwd
export
unset
local
readonly
declare
set
shift
source
exit
eval
exec
trap
test
wait
alias

[Keywords 3]
grep
sed
awk
find
xargs
cat
cut
sort
uniq
mkdir
rm
cp
mv
chmod
ls

[Keywords 4]
true
false

[TextColours]
String=128
Number=8421376
