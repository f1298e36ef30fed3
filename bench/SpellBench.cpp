// Timing program for spell checking in the view: bench_spell [--rounds N]
// A view of 60 rows of English and of Russian prose (Windows-1251), with a dictionary chosen:
// the first paint with nothing cached, the repaint with the cache warm, beside the repaint of
// the same view without spelling (the baseline, measured in the same run).

#include "bench/BenchTiming.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"
#include "spell/Dictionaries.h"
#include "spell/UserWords.h"
#include "text/CodePage.h"
#include "text/CorlaTextBuffer.h"
#include "view/CorlaTextView.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace corla;

namespace {

constexpr int kRows = 60;
constexpr int kColumns = 100;

// Words of the prose, a few of them misspelt on purpose.
const char* const kEnglish[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog,",
    "and", "then", "writes", "a", "letter", "to", "his", "friend.", "Sometimes", "wrods", "are",
    "mispelled;", "editors", "should", "show", "them", "with", "red", "lines", "(as", "expected)",
    "while", "typing", "documents."};
const char* const kRussian[] = {"Съешь", "же", "ещё", "этих", "мягких", "французских", "булок,",
    "да", "выпей", "чаю.", "Редактор", "подчёркивает", "слова", "с", "ошибкми", "красной", "линией",
    "(как", "и", "следует)", "при", "наборе", "текста;", "иногда", "встречаютса", "опечатки.",
    "Это", "обычный", "русский", "текст", "для", "проверки."};

// The words come from a small generator run on the seed, so a given seed yields the same text in
// every run and figures stay comparable. Unsigned overflow wraps by definition, which the
// generator relies on.
template <size_t N> std::string MakeProse(const char* const (&words)[N], int lines, unsigned seed)
{
    std::string text;
    for (int line = 0; line < lines; ++line) {
        std::string row;
        // The length is counted in bytes. Russian words are still UTF-8 here, two bytes a letter,
        // so their rows hold far fewer characters than the English ones. The test precedes the
        // append: a row of 89 bytes still gets a space and one more word.
        while (row.size() < 90) {
            seed = seed * 1103515245u + 12345u;
            if (!row.empty()) {
                row += ' ';
            }
            // The high bits are used because the low ones repeat quickly; the lowest merely
            // alternates.
            row += words[(seed >> 16) % N];
        }
        text += row;
        // No break follows the last line, so 60 lines carry 59 breaks.
        if (line + 1 < lines) {
            text += "\r\n";
        }
    }
    return text;
}

// Members are destroyed in reverse order, so the view goes before the buffer it was attached to by
// plain pointer. Keep the buffer first.
struct CDocumentView
{
    std::unique_ptr<CCorlaTextBuffer> buffer;
    std::unique_ptr<CCorlaTextView> view;
};

CDocumentView Open(const std::string& text)
{
    CDocumentView d;
    d.buffer = std::make_unique<CCorlaTextBuffer>(CBufferTuning {});
    d.buffer->InitNew(0);
    d.buffer->InsertText(nullptr, {0, 0}, text, UndoAction::Typing);
    d.buffer->ResetUndo();
    d.view = std::make_unique<CCorlaTextView>();
    d.view->AttachBuffer(d.buffer.get());
    d.view->show();
    // Each pass adds the gap between the wanted and the actual viewport to the outer size. With an
    // outer width of 640, viewport 620, gutter 30 and characters 8 wide, the new width is 640 + 30
    // + 800 - 620 = 850. Layout may change the gutter or the frame, hence the repeats.
    for (int round = 0; round < 3; ++round) {
        const QSize viewport = d.view->viewport()->size();
        const QSize outer = d.view->size();
        d.view->resize(outer.width() + d.view->GutterWidth() + kColumns * d.view->CharWidth()
                - viewport.width(),
            outer.height() + kRows * d.view->LineHeight() - viewport.height());
        QApplication::processEvents();
    }
    return d;
}

// The id is the name's position in the catalogue added to ID_SPELL_FIRST, so the third name gives
// ID_SPELL_FIRST + 2. An unknown name gives 0, which main tests for.
int DictionaryId(const char* name)
{
    const std::vector<std::string>& names = CDictionaryCatalog::Program().Names();
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? 0 : ID_SPELL_FIRST + static_cast<int>(found - names.begin());
}

void Measure(const char* title, CCorlaTextView& view, int dictionary, int rounds)
{
    auto repaint = [&view] { view.viewport()->repaint(); };
    view.Spelling().Select(ID_SPELL_NONE);
    const double plain = bench::Time(rounds, 200, repaint);
    view.Spelling().Select(dictionary);
    while (view.Spelling().IsLoading()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    repaint();
    const double warm = bench::Time(rounds, 200, repaint);
    // Every ignored word changes the words the speller accepts, so the next paint asks the
    // dictionary for every word on the screen again.
    int unique = 0;
    const double cold = bench::Time(rounds, 20, [&] {
        CUserWords::Program().Ignore("zzqx" + std::to_string(++unique));
        repaint();
    });
    size_t marks = 0;
    for (int line = 0; line < kRows; ++line) {
        marks += view.Spelling().Marks(line, view.LineText(line)).size();
    }
    std::printf("%s (%zu misspelt segments on screen)\n", title, marks);
    std::printf("  %-44s %9.1f us   x1.00\n", "full repaint without spelling (baseline)", plain);
    std::printf(
        "  %-44s %9.1f us   x%.2f\n", "full repaint with spelling, warm cache", warm, warm / plain);
    std::printf(
        "  %-44s %9.1f us   x%.2f\n", "first paint with spelling, cold cache", cold, cold / plain);
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen when QApplication is constructed, so this must come first. A value
    // already set is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int rounds = 7;
    // Stopping one short guarantees that argv[i + 1] exists; a trailing --rounds is ignored. Text
    // that is no number reads as 0 and is raised to 1.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    const std::string folder =
        (std::filesystem::temp_directory_path() / "corla-spell-bench").string();
    std::filesystem::create_directories(folder);
    const std::string settings = folder + "/Corla.ini";
    // The temporary stream closes at the end of the statement, so the settings are on disk before
    // the path is handed over.
    std::ofstream(settings, std::ios::trunc) << "[Editor]\nSmoothScroll=0\n";
    SetProfilePath(settings);
    CDictionaryCatalog::Program().Discover(CORLA_DICTIONARIES);
    const int english = DictionaryId("en_US");
    const int russian = DictionaryId("ru_RU");
    if (english == 0 || russian == 0) {
        std::fprintf(stderr, "en_US and ru_RU are needed in %s\n", CORLA_DICTIONARIES);
        return 1;
    }

    // Widgets need the application object, and the views declared after it are destroyed before
    // it.
    QApplication app(argc, argv);
    CDocumentView en = Open(MakeProse(kEnglish, kRows, 7));
    std::string russianUtf8 = MakeProse(kRussian, kRows, 11);
    CDocumentView ru = Open(ConvertText(65001, 1251, russianUtf8));
    std::printf("view of %d rows x %d columns, median of %d rounds\n\n", kRows, kColumns, rounds);
    Measure("English prose, en_US", *en.view, english, rounds);
    Measure("Russian prose in Windows-1251, ru_RU (UTF-8)", *ru.view, russian, rounds);
    return 0;
}
