#include "search/BufferSearchText.h"

#include "text/CodePage.h"
#include "text/CorlaTextBuffer.h"

#include <algorithm>

namespace corla {

int CBufferSearchText::LineCount() const
{
    return m_buffer.GetLineCount();
}

std::string_view CBufferSearchText::LineText(int line) const
{
    if (line < 0 || line >= LineCount())
        return {};
    std::string_view text;
    bool oneBlock = false;
    ReadLines(line, 1, &text, oneBlock);
    return text;
}

int CBufferSearchText::ReadLines(int first, int count, std::string_view* out, bool& oneBlock) const
{
    const int got = m_buffer.GetLinesBytes(first, count, out, oneBlock);
    const CCodePage& cp = m_buffer.GetCodePageTable();
    if (got == 0) {
        out[0] = {};
        return 1;
    }
    if (cp.IsIdentity())
        return got;
    // The scratch holds the converted texts one after another, which reads as one block too.
    oneBlock = true;
    // The display form is never longer than the bytes: room for all first, then the views.
    std::size_t total = 0;
    for (int i = 0; i < got; ++i)
        total += out[i].size();
    if (m_scratch.size() < total)
        m_scratch.resize(std::max(total, 2 * m_scratch.size()));
    char* at = m_scratch.data();
    for (int i = 0; i < got; ++i) {
        const int length = out[i].empty() ? 0 : cp.ToDisplay(out[i], at);
        out[i] = {at, static_cast<std::size_t>(length)};
        at += length;
    }
    return got;
}

} // namespace corla
