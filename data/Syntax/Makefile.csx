; Colouring of makefiles named with an extension (.mk, .mak); a file named Makefile has none to
; choose by, so pick this scheme from the menu. Variable references $(...) are the Somethink range.
[Main]
SupportedFiles=;MK;MAK;MAKE;
MatchCase=1
Exponential=0
SingleComment=#
SingleCommentExt=\
KeywordChars=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.
HighlightChars=$:=%@;|
SomethinkStart=$(
SomethinkEnd=)

[Keywords 1]
define
endef
undefine
ifdef
ifndef
ifeq
ifneq
else
endif
include
-include
sinclude
override
export
unexport
private
vpath

[Keywords 2]
subst
patsubst
strip
findstring
filter
filter-out
sort
word
words
wordlist
firstword
lastword
dir
notdir
suffix
basename
addsuffix
addprefix
join
wildcard
realpath
abspath
error
warning
info
shell
origin
flavor
foreach
if
or
and
call
eval
file
value
let
intcmp

[Keywords 3]
.PHONY
.SUFFIXES
.DEFAULT
.PRECIOUS
.INTERMEDIATE
.NOTINTERMEDIATE
.SECONDARY
.SECONDEXPANSION
.DELETE_ON_ERROR
.IGNORE
.LOW_RESOLUTION_TIME
.SILENT
.EXPORT_ALL_VARIABLES
.NOTPARALLEL
.ONESHELL
.POSIX
.DEFAULT_GOAL
.RECIPEPREFIX
.VARIABLES

[Keywords 4]
AR
ARFLAGS
AS
ASFLAGS
CC
CFLAGS
CPP
CPPFLAGS
CURDIR
CXX
CXXFLAGS
LDFLAGS
LDLIBS
MAKE
MAKECMDGOALS
MAKEFILE_LIST
MAKEFLAGS
RM
SHELL
VPATH

[TextColours]
Somethink=8388736
