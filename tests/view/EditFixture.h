#pragma once

#include "ViewFixture.h"
#include "framework/UndoNames.h"
#include "tests/text/LoadTestUtil.h"
#include "text/LoadSaveSettings.h"
#include "view/DisplayCodePage.h"

#include <QString>

namespace corla::test {

/// A text with its caret and selection written in: lines separated by "\n", "|" the caret,
/// "^" the other end of a non-empty selection. UTF-8; the view sees Windows-1251.
struct CMarkedText
{
    std::vector<std::string> lines; // display bytes
    CTextPos caret;
    std::optional<CTextPos> anchor;

    static CMarkedText Parse(std::string_view marked)
    {
        CMarkedText t;
        const std::string display = QStringToDisplay(
            QString::fromUtf8(marked.data(), static_cast<qsizetype>(marked.size())));
        t.lines.emplace_back();
        for (const char ch : display) {
            const CTextPos here {
                static_cast<int>(t.lines.back().size()), static_cast<int>(t.lines.size()) - 1};
            if (ch == '\n') {
                t.lines.emplace_back();
            } else if (ch == '|') {
                t.caret = here;
            } else if (ch == '^') {
                t.anchor = here;
            } else {
                t.lines.back().push_back(ch);
            }
        }
        return t;
    }
};

/// Keys as a test writes them: plain characters are typed (UTF-8, one key event each), and
/// names in braces press keys of the key table (a brace around anything else is typed): {Enter} {Tab} {S-Tab} {Del} {BS} {Ins}
/// {Left} {Right} {Up} {Down} {End} {Home}, and {C-x} for Ctrl with a character.
class EditFixture : public ViewFixture
{
protected:
    /// Opens a view on the text of `marked` with its caret and selection and no undo history.
    CCorlaTextView& OpenMarked(std::string_view marked, bool focus = true)
    {
        const CMarkedText t = CMarkedText::Parse(marked);
        m_view.reset(); // a second text in one test: the old view goes before its buffer
        CCorlaTextView& view = Open(t.lines, 10, 40, focus);
        m_buffer->ResetUndo();
        m_buffer->SetModified(false);
        const CTextPos anchor = t.anchor.value_or(t.caret);
        view.SetAnchor(anchor);
        view.SetSelectionRange(anchor, t.caret);
        view.PlaceCaret(t.caret, true);
        return view;
    }

    /// Writes `bytes` to a file of the fixture's folder and returns its path.
    std::string WriteFile(const std::string& name, std::string_view bytes)
    {
        const std::string path = m_folder + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    /// Opens a view on a buffer that loads `path` in code page `codePage` (no detection),
    /// on the calling thread unless `dispatcher` is given.
    CCorlaTextView& OpenFile(
        const std::string& path, int codePage, IUiDispatcher* dispatcher = nullptr)
    {
        m_view.reset();
        CBufferTuning tuning;
        tuning.defaultCodePage = codePage;
        m_buffer = std::make_unique<CCorlaTextBuffer>(tuning);
        CLoadSaveSettings settings;
        settings.autodetectCodePage = false;
        settings.createOpenThread = dispatcher != nullptr;
        settings.autosaveAfter = 0;
        m_buffer->SetLoadSaveSettings(settings);
        m_buffer->SetUiDispatcher(dispatcher);
        m_view = std::make_unique<CCorlaTextView>();
        m_view->AttachBuffer(m_buffer.get());
        EXPECT_TRUE(m_buffer->StartLoad(path, kLineEndDetect));
        m_view->show();
        SetViewportCells(10, 40);
        Focus();
        return *m_view;
    }

    /// The buffer's text with the view's caret and selection written in (see CMarkedText).
    std::string Marked() const
    {
        CTextPos start;
        CTextPos end;
        m_view->GetSelectionAsSet(start, end);
        const CTextPos caret = m_view->GetCaret();
        const CTextPos other = end == caret ? start : end;
        const bool selection = !(start == end);
        std::string out;
        const int count = m_buffer->GetLineCount();
        for (int line = 0; line < count; ++line) {
            const std::string_view chars = m_buffer->GetLineChars(line);
            for (int i = 0; i <= static_cast<int>(chars.size()); ++i) {
                if (selection && other == CTextPos {i, line}) {
                    out.push_back('^');
                }
                if (caret == CTextPos {i, line}) {
                    out.push_back('|');
                }
                if (i < static_cast<int>(chars.size())) {
                    out.push_back(chars[static_cast<size_t>(i)]);
                }
            }
            if (line + 1 < count) {
                out.push_back('\n');
            }
        }
        return DisplayToQString(out).toStdString();
    }

    std::string Text() const
    {
        std::string out;
        const int count = m_buffer->GetLineCount();
        for (int line = 0; line < count; ++line) {
            out += DisplayToQString(m_buffer->GetLineChars(line)).toStdString();
            if (line + 1 < count) {
                out.push_back('\n');
            }
        }
        return out;
    }

    void Type(std::string_view keys)
    {
        const QString all = QString::fromUtf8(keys.data(), static_cast<qsizetype>(keys.size()));
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (all[i] == u'{') {
                const qsizetype close = all.indexOf(u'}', i + 1);
                if (close > i + 1 && PressNamed(all.mid(i + 1, close - i - 1))) {
                    i = close;
                    continue;
                }
            }
            QTest::sendKeyEvent(
                QTest::Click, m_view.get(), Qt::Key_unknown, QString(all[i]), Qt::NoModifier);
        }
        QApplication::processEvents();
    }

    /// False when `name` names no key (the brace is then typed).
    bool PressNamed(const QString& name)
    {
        struct CNamed
        {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        };
        static const CNamed named[] = {
            {"Enter", Qt::Key_Return, Qt::NoModifier},
            {"Tab", Qt::Key_Tab, Qt::NoModifier},
            {"S-Tab", Qt::Key_Backtab, Qt::ShiftModifier},
            {"Del", Qt::Key_Delete, Qt::NoModifier},
            {"BS", Qt::Key_Backspace, Qt::NoModifier},
            {"Ins", Qt::Key_Insert, Qt::NoModifier},
            {"Left", Qt::Key_Left, Qt::NoModifier},
            {"Right", Qt::Key_Right, Qt::NoModifier},
            {"C-BS", Qt::Key_Backspace, Qt::ControlModifier},
            {"Up", Qt::Key_Up, Qt::NoModifier},
            {"Down", Qt::Key_Down, Qt::NoModifier},
            {"End", Qt::Key_End, Qt::NoModifier},
            {"Home", Qt::Key_Home, Qt::NoModifier},
        };
        for (const CNamed& n : named) {
            if (name == QLatin1String(n.name)) {
                QTest::keyClick(m_view.get(), n.key, n.modifiers);
                return true;
            }
        }
        if (name.size() == 3 && name.startsWith(QLatin1String("C-"))) {
            const char ch = name[2].toUpper().toLatin1();
            const Qt::Key key = ch == '[' ? Qt::Key_BracketLeft
                : ch == ']'               ? Qt::Key_BracketRight
                : ch == '\''              ? Qt::Key_Apostrophe
                : ch == ';'               ? Qt::Key_Semicolon
                                          : static_cast<Qt::Key>(ch);
            QTest::keyClick(m_view.get(), key, Qt::ControlModifier);
            return true;
        }
        return false;
    }

    /// Sends command `id` to the view as a menu or toolbar would; false when it has no handler.
    bool Command(int id)
    {
        CCmdMsg msg {id, CCmdMsg::Pass::Command, nullptr};
        return m_view->OnCmdMsg(msg);
    }

    CCmdUI Update(int id)
    {
        CCmdUI ui(id);
        CCmdMsg msg {id, CCmdMsg::Pass::Update, &ui};
        m_view->OnCmdMsg(msg);
        return ui;
    }

    std::string UndoName() const
    {
        return DisplayToQString(UndoActionName(m_buffer->GetUndoAction())).toStdString();
    }
};

} // namespace corla::test
