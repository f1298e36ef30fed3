#pragma once

#include <cstdio>
#include <cstdlib>

namespace corla {

/// Reports a broken invariant on stderr; aborts unless NDEBUG (so test builds stop at once).
[[gnu::cold]] inline void ReportBrokenInvariant(const char* cond, const char* file, int line)
{
    std::fprintf(stderr, "Corla: broken invariant \"%s\" at %s:%d\n", cond, file, line);
#ifndef NDEBUG
    std::abort();
#endif
}

} // namespace corla

/// CORLA_ASSERT(cond, action): a "cannot happen" check. When cond is false the condition is
/// logged with file and line; debug and test builds abort, release builds run `action` (a
/// sound fallback such as `return false` or `break`).
#define CORLA_ASSERT(cond, action)                                                                 \
    if (__builtin_expect(!(cond), 0)) {                                                            \
        ::corla::ReportBrokenInvariant(#cond, __FILE__, __LINE__);                                 \
        action;                                                                                    \
    } else                                                                                         \
        static_cast<void>(0)

/// CORLA_CHECK(cond): a "cannot happen" check with no fallback, where the code goes on the same
/// way whatever the answer: logged, and fatal in debug and test builds only.
#define CORLA_CHECK(cond) CORLA_ASSERT(cond, static_cast<void>(0))
