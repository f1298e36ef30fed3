#pragma once

#include "platform/Profile.h"
#include "text/CorlaTextBuffer.h"
#include "view/CorlaTextView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corla::test {

/// A view on a buffer of given lines, in a top-level window of a known viewport size, with
/// its own settings file. The default settings give rows of 15 pixels and cells of 8.
class ViewFixture : public ::testing::Test
{
protected:
    ViewFixture()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "corla-view-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_folder = pattern;
        }
        WriteSettings("");
    }
    ~ViewFixture() override
    {
        m_view.reset();
        m_buffer.reset();
        SetProfilePath(std::string());
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

    std::string SettingsPath() const { return m_folder + "/Corla.ini"; }
    std::string ReadSettings() const
    {
        std::ifstream in(SettingsPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void WriteSettings(std::string_view text)
    {
        {
            std::ofstream out(SettingsPath(), std::ios::binary | std::ios::trunc);
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        SetProfilePath(SettingsPath());
    }

    /// The buffer holds `lines`; the view attaches, shows and (optionally) takes the focus.
    /// `rows` and `columns` size the viewport in cells (the gutter comes on top).
    CCorlaTextView& Open(
        const std::vector<std::string>& lines, int rows = 10, int columns = 40, bool focus = true)
    {
        m_view.reset(); // a view never outlives its buffer
        m_buffer = std::make_unique<CCorlaTextBuffer>(CBufferTuning {});
        m_buffer->InitNew(0);
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i) {
            text += lines[i];
            if (i + 1 < lines.size()) {
                text += "\r\n";
            }
        }
        if (!text.empty()) {
            m_buffer->InsertText(nullptr, {0, 0}, text, UndoAction::Typing);
        }
        m_view = std::make_unique<CCorlaTextView>();
        m_view->AttachBuffer(m_buffer.get());
        m_view->show();
        SetViewportCells(rows, columns);
        if (focus) {
            Focus();
        } else {
            m_view->clearFocus();
            QApplication::processEvents();
            EXPECT_FALSE(m_view->HasFocusFlag());
        }
        return *m_view;
    }

    /// Resizes the window so that the viewport is `rows` whole rows high and has `columns`
    /// whole columns right of the gutter.
    void SetViewportCells(int rows, int columns)
    {
        const int h = m_view->LineHeight();
        const int cw = m_view->CharWidth();
        for (int round = 0; round < 3; ++round) {
            const QSize viewport = m_view->viewport()->size();
            const QSize outer = m_view->size();
            const int wantW = m_view->GutterWidth() + columns * cw;
            const int wantH = rows * h;
            m_view->resize(outer.width() + wantW - viewport.width(),
                outer.height() + wantH - viewport.height());
            QApplication::processEvents();
        }
    }

    void Focus()
    {
        m_view->activateWindow();
        m_view->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_view.get()));
        QApplication::processEvents();
        ASSERT_TRUE(m_view->HasFocusFlag());
    }

    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_view.get(), key, modifiers);
    }

    void Caret(CTextPos pos)
    {
        m_view->SetAnchor(pos);
        m_view->SetSelectionRange(pos, pos);
        m_view->PlaceCaret(pos, true);
    }

    CTextPos SelStart() const
    {
        CTextPos start;
        CTextPos end;
        m_view->GetSelectionAsSet(start, end);
        return start;
    }
    CTextPos SelEnd() const
    {
        CTextPos start;
        CTextPos end;
        m_view->GetSelectionAsSet(start, end);
        return end;
    }

    std::string m_folder;
    std::unique_ptr<CCorlaTextBuffer> m_buffer;
    std::unique_ptr<CCorlaTextView> m_view;
};

inline std::vector<std::string> NumberedLines(int count, std::string_view prefix = "line ")
{
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        lines.push_back(std::string(prefix) + std::to_string(i));
    }
    return lines;
}

} // namespace corla::test

namespace corla {

inline void PrintTo(CTextPos pos, std::ostream* out)
{
    *out << "(" << pos.index << ", " << pos.line << ")";
}

} // namespace corla
