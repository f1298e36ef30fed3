// Opens, edits and saves a file a few times larger than the address space the process may
// have, as a huge text, and checks the saved bytes; then shows that a normal load of the same
// file cannot be held within that space. Built without sanitizers (they reserve terabytes of
// address space), so that the limit means what it says.
//
//   AddressSpaceProbe FILE_MB LIMIT_MB
//
// The files go to a folder of its own in $TMPDIR (or /tmp), removed at the end.
// Exits 0 when everything holds, 1 with the reason on stderr otherwise.

#include "text/CorlaTextBuffer.h"
#include "text/LoadSaveSettings.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace corla;

namespace {

constexpr std::size_t kLineBytes = 100;

// Line `i` of the generated file: its number, some Windows-1251 Cyrillic, padding, CR LF.
std::string MakeLine(std::int64_t i)
{
    char head[64];
    const int n = std::snprintf(
        head, sizeof head, "%012lld \xcf\xf0\xe8\xe2\xe5\xf2 ", static_cast<long long>(i));
    std::string line(head, static_cast<std::size_t>(n));
    line.resize(kLineBytes - 2, static_cast<char>('a' + i % 26));
    line += "\r\n";
    return line;
}

bool Fail(const std::string& why)
{
    std::fprintf(stderr, "AddressSpaceProbe: %s\n", why.c_str());
    return false;
}

bool WriteFile(const std::string& path, std::int64_t lines)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return Fail("cannot create " + path);
    std::string chunk;
    for (std::int64_t i = 0; i < lines; ++i) {
        chunk += MakeLine(i);
        if (chunk.size() >= (1u << 20) || i + 1 == lines) {
            if (std::fwrite(chunk.data(), 1, chunk.size(), f) != chunk.size()) {
                std::fclose(f);
                return Fail("cannot write " + path);
            }
            chunk.clear();
        }
    }
    return std::fclose(f) == 0 || Fail("cannot close " + path);
}

bool WaitForLoad(const CCorlaTextBuffer& buffer)
{
    // A deadline for a hung load only; no figure depends on the time taken.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (buffer.IsLoading() || CCorlaTextBuffer::IsFileWorkRunning()) {
        if (std::chrono::steady_clock::now() > end)
            return Fail("the load did not end");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::unique_ptr<CCorlaTextBuffer> MakeBuffer(std::uint64_t hugeBytes)
{
    CBufferTuning tuning;
    tuning.defaultCodePage = 1251;
    auto buffer = std::make_unique<CCorlaTextBuffer>(tuning);
    CLoadSaveSettings settings;
    settings.createOpenThread = true;
    settings.autosaveAfter = 0;
    settings.autodetectCodePage = false;
    settings.hugeFileBytes = hugeBytes;
    buffer->SetLoadSaveSettings(settings);
    return buffer;
}

// The saved file read in pieces against the lines it must hold, line by line.
class CExpected
{
public:
    explicit CExpected(const std::string& path)
        : m_file(std::fopen(path.c_str(), "rb"))
    { }
    ~CExpected()
    {
        if (m_file != nullptr)
            std::fclose(m_file);
    }
    bool Take(const std::string& line)
    {
        if (m_file == nullptr)
            return false;
        m_got.resize(line.size());
        if (std::fread(m_got.data(), 1, line.size(), m_file) != line.size() || m_got != line)
            return false;
        ++m_lines;
        return true;
    }
    bool AtEnd() { return m_file != nullptr && std::fgetc(m_file) == EOF; }
    std::int64_t Lines() const { return m_lines; }

private:
    std::FILE* m_file;
    std::string m_got;
    std::int64_t m_lines = 0;
};

bool Run(const std::string& folder, std::uint64_t fileMb, std::uint64_t limitMb)
{
    const std::string path = folder + "/huge.txt";
    const std::string saved = folder + "/saved.txt";
    const std::int64_t lines = static_cast<std::int64_t>((fileMb << 20) / kLineBytes);
    if (!WriteFile(path, lines))
        return false;

    const rlimit limit {limitMb << 20, limitMb << 20};
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        return Fail(std::string("setrlimit: ") + std::strerror(errno));

    {
        auto buffer = MakeBuffer(1);
        if (!buffer->StartLoad(path, kLineEndDetect) || !WaitForLoad(*buffer))
            return Fail("the huge load did not start or end");
        if (!buffer->IsHuge() || buffer->GetLoadResult() != LoadResult::Complete)
            return Fail("the huge load did not complete");
        if (buffer->GetLineCount() != lines)
            return Fail("the huge text has " + std::to_string(buffer->GetLineCount()) + " lines");

        // In the middle: a line inserted, a thousand lines deleted, a line typed into; one near
        // the end typed into too.
        const int middle = static_cast<int>(lines / 2);
        const int near = static_cast<int>(lines - 2);
        if (!buffer->InsertText(nullptr, {0, middle}, "inserted\r\n", UndoAction::Paste)
            || !buffer->DeleteText(
                nullptr, {0, middle + 101}, {0, middle + 1101}, UndoAction::Delete)
            || !buffer->InsertText(nullptr, {0, middle + 50}, "typed ", UndoAction::Typing)
            || !buffer->InsertText(nullptr, {0, near - 999}, "X", UndoAction::Typing))
            return Fail("an edit was refused");
        if (!buffer->SaveToFile(saved, -1, true) || buffer->IsModified())
            return Fail("the save failed");

        CExpected expected(saved);
        for (std::int64_t i = 0; i < lines; ++i) {
            std::string line = MakeLine(i);
            if (i == middle && !expected.Take("inserted\r\n"))
                return Fail("the inserted line is not where it was inserted");
            if (i >= middle + 100 && i < middle + 1100)
                continue;
            if (i == middle + 49)
                line.insert(0, "typed ");
            if (i == near)
                line.insert(0, "X");
            if (!expected.Take(line))
                return Fail("saved line " + std::to_string(expected.Lines()) + " differs");
        }
        if (!expected.AtEnd())
            return Fail("the saved file is longer");
    }
    std::remove(saved.c_str());

    // The same file loaded whole does not fit: the limit is a real one.
    {
        auto buffer = MakeBuffer(0);
        if (!buffer->StartLoad(path, kLineEndDetect) || !WaitForLoad(*buffer))
            return Fail("the normal load did not start or end");
        if (buffer->IsHuge() || buffer->GetLoadResult() == LoadResult::Complete)
            return Fail("the whole file fitted into the limit: it proves nothing");
        std::printf("normal load ended with %d of %lld lines\n", buffer->GetLineCount(),
            static_cast<long long>(lines));
    }
    std::remove(path.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: AddressSpaceProbe FILE_MB LIMIT_MB\n");
        return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string folder =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/corla-address-space-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        std::fprintf(stderr, "AddressSpaceProbe: mkdtemp: %s\n", std::strerror(errno));
        return 1;
    }
    const bool ok =
        Run(folder, std::strtoull(argv[1], nullptr, 10), std::strtoull(argv[2], nullptr, 10));
    std::remove((folder + "/huge.txt").c_str());
    std::remove((folder + "/saved.txt").c_str());
    ::rmdir(folder.c_str());
    if (ok)
        std::printf("ok\n");
    return ok ? 0 : 1;
}
