#pragma once

#include "search/SearchTarget.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace corla::test {

/// A view without a window: lines in memory, a selection, bookmarks and a record of the undo
/// groups, for driving the search operations.
class CFakeSearchTarget final : public ISearchTarget
{
public:
    explicit CFakeSearchTarget(std::vector<std::string> lines)
        : m_lines(std::move(lines))
    { }

    int LineCount() const override { return static_cast<int>(m_lines.size()); }
    std::string_view LineText(int line) const override
    {
        ++reads;
        if (line < 0 || line >= LineCount())
            return {};
        return m_lines[static_cast<size_t>(line)];
    }
    CTextPos GetCaret() const override { return caret; }
    void GetSelection(CTextPos& start, CTextPos& end) const override
    {
        start = anchor < caret ? anchor : caret;
        end = anchor < caret ? caret : anchor;
    }
    void Select(CTextPos start, CTextPos end, bool reveal) override
    {
        anchor = start;
        caret = end;
        if (reveal)
            ++reveals;
    }
    bool ReplaceSelection(std::string_view text) override
    {
        if (readOnly)
            return false;
        if (!groupOpen)
            ++stepsOutsideGroups;
        ++replacements;
        CTextPos start;
        CTextPos end;
        GetSelection(start, end);
        const std::string tail =
            m_lines[static_cast<size_t>(end.line)].substr(static_cast<size_t>(end.index));
        std::string head =
            m_lines[static_cast<size_t>(start.line)].substr(0, static_cast<size_t>(start.index));
        m_lines.erase(m_lines.begin() + start.line + 1, m_lines.begin() + end.line + 1);
        std::vector<std::string> pieces(1);
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r') {
                pieces.emplace_back();
                if (i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
            } else {
                pieces.back().push_back(text[i]);
            }
        }
        const CTextPos insertedEnd {
            static_cast<int>(pieces.back().size() + (pieces.size() == 1 ? head.size() : 0)),
            start.line + static_cast<int>(pieces.size()) - 1};
        pieces.front().insert(0, head);
        pieces.back().append(tail);
        m_lines[static_cast<size_t>(start.line)] = pieces.front();
        m_lines.insert(m_lines.begin() + start.line + 1, pieces.begin() + 1, pieces.end());
        anchor = start;
        caret = insertedEnd;
        return true;
    }
    void SetBookmark(int line) override { bookmarks.insert(line); }
    void BeginUndoGroup() override
    {
        ++groups;
        groupOpen = true;
    }
    void EndUndoGroup() override { groupOpen = false; }
    /// With `holdsForSearch`, a copy of the lines for the worker (`holdGone`: as if this view
    /// went while the search ran).
    std::unique_ptr<ISearchTextHold> HoldForSearch() override;

    std::string Text() const
    {
        std::string text;
        for (size_t i = 0; i < m_lines.size(); ++i)
            text += (i > 0 ? "\n" : "") + m_lines[i];
        return text;
    }

    CTextPos caret;
    CTextPos anchor;
    std::set<int> bookmarks;
    bool readOnly = false;
    bool groupOpen = false;
    int groups = 0;
    int stepsOutsideGroups = 0;
    int replacements = 0;
    int reveals = 0;
    mutable long long reads = 0;
    bool holdsForSearch = false;
    bool holdGone = false;

private:
    std::vector<std::string> m_lines;
};

class CCopyHold final : public ISearchTextHold
{
public:
    CCopyHold(std::vector<std::string> lines, bool gone)
        : m_text(std::move(lines))
        , m_gone(gone)
    { }
    const ISearchText& Text() const override { return m_text; }
    bool Gone() const override { return m_gone; }

private:
    CFakeSearchTarget m_text;
    bool m_gone;
};

inline std::unique_ptr<ISearchTextHold> CFakeSearchTarget::HoldForSearch()
{
    if (!holdsForSearch)
        return nullptr;
    return std::make_unique<CCopyHold>(m_lines, holdGone);
}

/// Runs a search's work on a thread of its own, as the program's runner does, or refuses it
/// with `busy`.
class CThreadRunner final : public ISearchRunner
{
public:
    Outcome Run(int lineCount, const std::function<void(CSearchControl&)>& work) override
    {
        ++runs;
        lines = lineCount;
        if (busy)
            return Outcome::Busy;
        CSearchControl control;
        std::thread([&] { work(control); }).join();
        return Outcome::Done;
    }
    bool busy = false;
    int runs = 0;
    int lines = 0;
};

} // namespace corla::test
