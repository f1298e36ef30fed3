#pragma once

#include "search/SearchTarget.h"

#include <string>
#include <string_view>

namespace corla {

class CCorlaTextBuffer;

/// A buffer's lines for a search on a thread of its own: the stored bytes read in batches
/// (GetLinesBytes) and, in a code page other than the display one, converted into this
/// reader's own scratch. Valid while the buffer holds its lines for the search (HoldLines);
/// the line count is read at each call, as a load only makes it grow. One thread at a time.
class CBufferSearchText final : public ISearchText
{
public:
    explicit CBufferSearchText(const CCorlaTextBuffer& buffer)
        : m_buffer(buffer)
    { }
    int LineCount() const override;
    std::string_view LineText(int line) const override;
    int ReadLines(int first, int count, std::string_view* out, bool& oneBlock) const override;

private:
    const CCorlaTextBuffer& m_buffer;
    mutable std::string m_scratch;
};

} // namespace corla
