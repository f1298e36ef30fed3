#pragma once

#include "syntax/SyntaxScheme.h"
#include "text/TextTypes.h"

#include <string_view>

namespace corla {

/// Bits of the line state: what is still open at the end of a line.
enum LineStateBits : unsigned
{
    LS_SINGLE_COMMENT = 0x1,
    LS_COMMENT = 0x2,
    LS_KEYWORD_ZONE = 0x4,
    LS_STRING = 0x8,
    LS_ALT_COMMENT = 0x20,
    LS_ALT_STRING = 0x40,
    LS_ZONE_KEYWORD = 0x100,
    LS_ZONE_OTHER_WORD = 0x200,
    LS_SOMETHINK = 0x400,
};

/// One run of a line's colours: from `position` to the next run's position (the last to the
/// line's end) in colour index `colour` (SchemeColour).
struct CColourRun
{
    int position = 0;
    int colour = SC_NORMAL_TEXT;
};

/// Colours one line of display text. `runs` (room for `capacity`, may be null) receives the
/// runs in non-decreasing position; a run that would go backwards, or that finds no room, is
/// dropped. Without runs only the state is followed (no word lists, zones or highlight
/// characters). Returns the state at the end of the line. Never allocates.
unsigned ParseSchemeLine(const CSyntaxScheme& scheme, std::string_view text, unsigned startState,
    CColourRun* runs, int capacity, int& runCount);

/// The end state that ParseSchemeLine gives without runs, found by jumping from one possible
/// opener or closer to the next instead of stepping through every character. This is the
/// pass of the line-state cache, so it must stay equal to ParseSchemeLine without runs.
unsigned ParseSchemeLineState(
    const CSyntaxScheme& scheme, std::string_view text, unsigned startState);

/// ParseSchemeLineState over `count` consecutive lines from `startState`: `states[i]` gets the
/// end state of `texts[i]`; returns the last.
unsigned ParseSchemeLineStates(const CSyntaxScheme& scheme, const std::string_view* texts,
    int count, unsigned startState, int* states);

/// Whether `token` is a number under the scheme's hexadecimal prefix and exponent rule.
bool IsSchemeNumber(const CSyntaxScheme& scheme, std::string_view token);

/// Whether `list` holds `word` exactly, with letter case when `matchCase`, else folding the
/// case of Windows-1251 letters.
bool IsInWordList(const std::vector<std::string>& list, std::string_view word, bool matchCase);

/// What the line parser needs from the view it colours for. Called on the UI thread.
class ISyntaxParserHost
{
public:
    /// The display text of `line`; valid until the next call.
    virtual std::string_view ParserLineText(int line) = 0;
    /// The display texts of up to `count` lines from `first` into `texts`, each valid until the
    /// next call of this or ParserLineText; returns how many were given (at least one when
    /// `count` > 0). With `utf8AsStored` (the scheme's asciiStateMarkers) the lines of a UTF-8
    /// document may be given as their stored bytes. By default one line through ParserLineText.
    virtual int ParserLineTexts(int first, int count, std::string_view* texts, bool utf8AsStored)
    {
        (void)utf8AsStored;
        if (count <= 0) {
            return 0;
        }
        texts[0] = ParserLineText(first);
        return 1;
    }
    virtual CTextPos ParserCaret() const = 0;
    /// True while colouring is off: a background load runs and the setting asks for no colours
    /// then.
    virtual bool IsColouringPaused() const = 0;
    /// The scheme to colour with, after a pending automatic choice has run; null for none.
    virtual const CSyntaxScheme* ParserScheme() = 0;
    /// Shows the greeting for a line that asks for it; the box may open after this returns.
    virtual void ShowGreeting() = 0;

protected:
    ~ISyntaxParserHost() = default; // never deleted through this interface
};

/// The view's line colouring operation: the checks made before a line is coloured, then
/// ParseSchemeLine on the host's scheme.
class CLineColourParser
{
public:
    explicit CLineColourParser(ISyntaxParserHost& host)
        : m_host(host)
    { }

    /// Colours `line` from `startState`; see ParseSchemeLine. No scheme gives state 0.
    unsigned ParseLineColours(
        unsigned startState, int line, CColourRun* runs, int capacity, int& runCount);

    /// The end states of `count` lines from `first` into `states`, the first parsed from
    /// `startState`: the states ParseLineColours gives without runs line by line, with the host
    /// asked for the scheme, the pause and the caret once for the whole range.
    void ParseLineStates(unsigned startState, int first, int count, int* states);

    /// Forgets where the greeting was shown (the view's reset).
    void Reset() { m_greetedAt = {-1, -1}; }

private:
    void CheckGreeting(std::string_view text, int line, CTextPos caret);

    ISyntaxParserHost& m_host;
    CTextPos m_greetedAt {-1, -1}; // the caret position at which the greeting was last shown
};

} // namespace corla
