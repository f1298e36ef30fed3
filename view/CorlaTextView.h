#pragma once

// The text view: the widget that wires input, scrolling, the buffer, the caret and selection
// model (CTextSelection, text/TextSelection.h) and the row painter (CRowPainter,
// view/RowPainter.h) together. Implemented in:
//   CorlaTextView.cpp          state, buffer link, layout and geometry, caret and selection,
//                              window events (the mouse, drag and context menu events are
//                              handed to the parts below)
//   (the line widths and the widest line are CLineWidths', view/LineWidths.h)
//   CorlaTextViewPaint.cpp     gathering each row's text, runs and selection for the painter
//   CorlaTextViewSyntax.cpp    the scheme choice, the parser's host and the view's side of
//                              the line states (CLineStates, view/LineStates.h)
//   CorlaTextViewCaret.cpp     the movement commands, their key table and OnCmdMsg
//   CorlaTextViewScroll.cpp    scrolling and the scroll bars
//   CorlaTextViewSettings.cpp  settings, fonts, font size and colours
//   CorlaTextViewEdit.cpp      typing, Enter, Delete, Tab, case commands, read only, reload
//   ViewSearchTarget.cpp       the search's handle on the view (CViewSearchTarget)
// Parts of its own, each reached through its accessor:
//   CViewMouse (view/ViewMouse.h)             the mouse events: selecting, the gutter strip
//   CViewDragDrop (view/ViewDragDrop.h)       the drag events: dragging text out and drops
//   CViewBookmarks (view/ViewBookmarks.h)     the bookmark commands
//   CViewClipboard (view/ViewClipboard.h)     Cut, Copy, Paste and the system clipboard
//   CViewStatusPanes (view/ViewStatusPanes.h) the status panes' update handlers
//   CViewChoosers (view/ViewChoosers.h)       the code page, scheme and dictionary choosers
//   CViewContextMenu (view/ViewContextMenu.h) the context menu
//   CViewSpelling (view/ViewSpelling.h)       spell checking; each painted row gets its marks
//   CHeldKeys (view/HeldKeys.h)               the edits typed during a load, applied at its end

#include "framework/CmdTarget.h"
#include "resources/ResourceIds.h"
#include "syntax/LineParser.h"
#include "text/CorlaTextBuffer.h"
#include "text/TextSelection.h"
#include "view/HeldKeys.h"
#include "view/LineCache.h"
#include "view/LineStates.h"
#include "view/LineWidths.h"
#include "view/RowPainter.h"
#include "view/ScreenFont.h"
#include "view/SpellUnderline.h"
#include "view/ViewBookmarks.h"
#include "view/ViewChoosers.h"
#include "view/ViewClipboard.h"
#include "view/ViewContextMenu.h"
#include "view/ViewDragDrop.h"
#include "view/ViewMouse.h"
#include "view/ViewSearchTarget.h"
#include "view/ViewSettings.h"
#include "view/ViewSpelling.h"
#include "view/ViewStatusPanes.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QContextMenuEvent;
class QMenu;
class QMimeData;
class QPainter;

namespace corla {

class CFlatScrollBarStyle;

/// Range, page and position of a scroll bar as the view sets them: the thumb may go from
/// `min` to `max - page + 1`.
struct CScrollInfo
{
    int min = 0;
    int max = 0;
    int page = 0;
    int pos = 0;
    friend bool operator==(const CScrollInfo&, const CScrollInfo&) = default;
};

/// Scroll bar action codes, as both bars report them.
enum class ScrollCode
{
    LineUp, // also line left
    LineDown, // also line right
    PageUp,
    PageDown,
    ThumbPosition,
    ThumbTrack,
    Top, // also left
    Bottom, // also right
    EndScroll,
};

/// The window in which one document's text is shown and edited. It holds no text: every
/// character comes from the attached CCorlaTextBuffer, to which it listens. Positions are
/// (index, line) in display characters; columns expand tabs; pixels are relative to the
/// viewport. UI thread only. Without a buffer the view behaves as one empty line.
class CCorlaTextView : public QAbstractScrollArea,
                       public ICorlaBufferListener,
                       public CCmdTarget,
                       public ISyntaxParserHost // syntax colouring
{
    Q_OBJECT

public:
    explicit CCorlaTextView(QWidget* parent = nullptr);
    ~CCorlaTextView() override;
    CCorlaTextView(const CCorlaTextView&) = delete;
    CCorlaTextView& operator=(const CCorlaTextView&) = delete;

    /// The text view of every frame of every open document, in the order of the documents and
    /// their frames; none without an application or its template.
    static std::vector<CCorlaTextView*> AllViews();

    // Buffer link.

    /// Detaches from any buffer, then listens to `buffer` (or DocumentBuffer() when null),
    /// resets and takes the buffer's text.
    void AttachBuffer(CCorlaTextBuffer* buffer = nullptr);
    void DetachBuffer();
    CCorlaTextBuffer* GetBuffer() const { return m_buffer; }
    /// The buffer of the view's document; none here.
    virtual CCorlaTextBuffer* DocumentBuffer() { return nullptr; }
    /// Back to the state after construction, keeping the buffer and the focus flag; rereads
    /// the settings.
    virtual void ResetState();
    /// Reads the settings (defaults for missing keys), applies the scroll bar look and
    /// repaints. A new font size takes effect at the next reset.
    virtual void LoadSettings();
    /// A buffer is attached and it is neither read-only nor loading.
    virtual bool IsEditable() const;
    /// Read-only only for a load: typed text, Enter, Backspace and Delete are held and applied
    /// as one undo step when the load ends (HeldKeys.h).
    bool HoldsKeys() const;
    /// The edits typed during a load, held until its end.
    const CHeldKeys& HeldKeys() const { return m_heldKeys; }

    void OnBufferChanged(ICorlaBufferListener* source, const CUpdateHint* hint, UpdateFlags flags,
        int line) override;
    void OnLineToChange(int line) override;
    void OnBatchBegun() override;
    void OnBatchEnded() override;
    bool TakesReplacementLists() const override { return m_takesLists; }
    void OnReplacements(std::span<const CUpdateHint> hints, std::string_view removed,
        std::string_view inserted) override;
    /// Off: the view hears of a batch's replacements one by one (tests compare the two).
    void SetTakesReplacementLists(bool takes) { m_takesLists = takes; }
    void OnLoadStarted(int estimatedLines) override;
    void OnLinesAppended(int count) override;
    void OnLoadFinished() override;
    void OnTextGrown(int oldLastLine) override;
    void OnBufferReset() override;

    // Text, through the buffer.

    /// The text between two positions, lines joined by "\r\n"; empty without a buffer.
    virtual std::string CopyRangeText(CTextPos start, CTextPos end) const;
    /// The buffer's line count; 1 without a buffer.
    virtual int LineCount() const;
    /// 0 without a buffer or for a line outside the text.
    virtual int LineLength(int line) const;
    /// Display characters; valid until the next call or change. Empty outside the text.
    virtual std::string_view LineText(int line) const;
    /// The fixed colour of a painting role; red for a role without one.
    virtual QColor UiColor(UiColour role) const;
    /// The line's display width in columns, through the line width cache.
    virtual int LineDisplayWidth(int line);

    // Metrics and geometry.

    /// Height and width of "A" in the normal font, measured on first use; height at least 1.
    int LineHeight();
    int CharWidth();
    /// Whole rows that fit in the viewport; cached until a resize or font change.
    int VisibleLineCount();
    /// Whole columns right of the gutter.
    int VisibleColumnCount();
    /// Digits times (character width + 1) + 22 with the gutter shown, else 5.
    int GutterWidth();
    int IndexToColumn(int line, int index);
    int ColumnToIndex(int line, int column);
    QPoint PositionToPixel(CTextPos pos);
    CTextPos PixelToPosition(QPoint point);
    int WidestLineWidth();
    /// Repaints rows `a` to `b` (b = -1: to the bottom), right of the gutter unless
    /// `includeGutter`.
    void InvalidateLineRange(int a, int b, bool includeGutter);

    // Caret and selection.

    /// The caret and selection model; changing it directly repaints nothing.
    const CTextSelection& Selection() const { return m_sel; }
    CTextPos GetCaret() const { return m_sel.Caret(); }
    CTextPos GetAnchor() const { return m_sel.Anchor(); }
    void SetAnchor(CTextPos anchor) { m_sel.SetAnchor(anchor); }
    /// Caret to `pos`; with `refresh` the caret is redrawn and made visible. Finds the bracket
    /// pair next to the caret when bracket highlighting is on.
    void PlaceCaret(CTextPos pos, bool refresh);
    /// Shows the caret (2 pixels wide, a character wide in overwrite mode) when it is not
    /// suppressed, the view has the focus and is editable, no mouse selection runs and the
    /// caret is not scrolled off to the left; hides it otherwise.
    void RefreshCaret();
    bool IsCaretShown() const { return m_caretShown; }
    /// Hides the caret until the next RefreshCaret.
    void HideCaret();
    /// While suppressed the caret stays hidden (a drop caret stands in for it).
    void SuppressCaret(bool suppressed);
    /// The caret's rectangle in viewport pixels (meaningful while shown).
    QRect CaretRect();
    void SetSelectionRange(CTextPos start, CTextPos end);
    void GetSelectionAsSet(CTextPos& start, CTextPos& end) const;
    void GetOrderedSelection(CTextPos& start, CTextPos& end) const;
    bool HasSelection() const { return m_sel.HasSelection(); }
    /// Strictly between the ordered ends.
    bool IsInsideSelection(CTextPos pos) const;
    void SelectAll();
    /// Caret, anchor and an empty selection at `pos`, caret placed with refresh.
    void CollapseTo(CTextPos pos);
    /// Whole lines from the anchor's line `fromLine` to `toLine` (-1: fromLine).
    void SelectLines(int fromLine, int toLine);
    void MakeVisible(CTextPos pos);
    /// Caret to the start of `line` (taken into the text), nothing selected, the line in the
    /// middle of the view as far as scrolling allows (Edit > Go to Line).
    void GoToLine(int line);
    int GetPreferredColumn() const { return m_sel.PreferredColumn(); }

    /// The highlighted bracket pair: opening first; (-1, -1) when absent.
    CTextPos BracketPosition(int which) const { return m_sel.Bracket(which); }
    /// How many characters one bracket search may examine before it gives up.
    void SetBracketSearchBudget(long long characters) { m_sel.SetBracketBudget(characters); }
    /// What a search drives in this view: its lines, selection, bookmarks and undo groups.
    ISearchTarget& SearchTarget() { return m_searchTarget; }

    bool IsOverwriteMode() const { return m_overwrite; }
    void SetOverwriteMode(bool overwrite);
    bool HasFocusFlag() const { return m_focused; }

    // Scrolling.

    int GetTopLine() const { return m_topLine; }
    int GetFirstColumn() const { return m_firstColumn; }
    /// Clamps to 0 .. line count - visible lines; steps of |distance| / 6 + 1 lines when
    /// smooth scrolling is on and not `immediate`.
    void ScrollToTopLine(int line, bool immediate, bool updateBar);
    void ScrollToFirstColumn(int column, bool immediate, bool updateBar);
    void UpdateVertScrollBar(bool positionOnly = false);
    void UpdateHorzScrollBar(bool positionOnly = false);
    /// What was last set on a bar.
    CScrollInfo GetScrollInfo(bool vertical) const { return vertical ? m_vertInfo : m_horzInfo; }
    /// The bars' actions; `trackPos` is the thumb's position for the thumb codes.
    void OnVScroll(ScrollCode code, int trackPos);
    void OnHScroll(ScrollCode code, int trackPos);

    // Settings and fonts.

    const CViewSettings& Settings() const { return m_settings; }
    const CFontDescription& FontDescription() const { return m_fontDescription; }
    /// The variant, made on first use: normal, bold (one pixel taller), italic, bold italic.
    const CScreenFont& GetFont(bool italic, bool bold);
    /// Takes a new font description; metrics, fonts and the row image are made again.
    void ApplyFont(const CFontDescription& description);
    /// Clamps to 3 .. 50; a new size is applied at once and written to Editor/FontSize.
    void SetFontSize(int size);
    /// Colour class `index` (0 to 12) of the colour table.
    const CClassColours& ClassColours(int index) const;
    void SetClassColours(int index, const CClassColours& colours);
    int GetSyntaxCommand() const { return m_syntaxCommand; }
    /// The text is a huge file's: lines are read on demand, so nothing here walks all of them.
    bool HugeText() const;

    // Syntax colouring (CorlaTextViewSyntax.cpp).

    /// An empty path loads no scheme; "*" runs ChooseSchemeByExtension; any other text is the
    /// full path of a scheme file. The colour table follows the scheme and every line's parser
    /// state is marked unset.
    void LoadSyntaxScheme(const std::string& path);
    /// The automatic choice by the document's extension among the program's schemes; acts
    /// only while the choice is ID_SYNTAX_AUTO and the document has a name. Called when the
    /// view resets and when the document's name changes.
    void ChooseSchemeByExtension();
    /// A chooser item: ID_SYNTAX_NONE, ID_SYNTAX_AUTO, or ID_SYNTAX_FIRST + n for the
    /// program's scheme n. Choosing the current choice (other than ID_SYNTAX_AUTO) does nothing.
    void SelectSyntaxScheme(int id);
    const CSyntaxScheme& Scheme() const { return m_scheme; }
    int GetDictionaryCommand() const { return m_spelling.Command(); }

    // Painting (CorlaTextViewPaint.cpp; the pixels come from CRowPainter).

    /// The looks every row of a paint shares, as the view stands now.
    CRowStyle RowStyle();
    /// The row painter, for decorations that add to every row.
    CRowPainter& RowPainter() { return m_painter; }
    /// The line colouring operation: fills `runs` (room for `capacity`) and `runCount`,
    /// starting from the previous line's end state; returns this line's end state. Without a
    /// scheme a line has no runs and the state is 0. With `runs` null only the state is
    /// followed.
    virtual unsigned ParseLineColours(
        unsigned startState, int line, CLineRun* runs, int capacity, int& runCount);
    /// The parser state at the end of `line` (0 for -1), parsing uncached lines first.
    unsigned GetLineEndState(int line);
    /// Whether lines may end in a state other than 0: true while a scheme is loaded. Without
    /// one GetLineEndState answers 0 without walking the lines above.
    virtual bool LineStatesMatter();
    /// The end states of `count` lines from `first` into `states`, the first parsed from
    /// `startState`: what ParseLineColours without runs gives line by line, in one pass of the
    /// parser. A view that colours lines by its own ParseLineColours overrides this with
    /// ParseLineStatesOneByOne and, when it has a scheme, turns the worker off
    /// (SetStatesWorkerAllowed), which parses by the scheme.
    virtual void ParseLineStates(unsigned startState, int first, int count, int* states);
    /// One slice of the states computed ahead of need on this thread: parses on from the first
    /// unknown state until the end of the text or until `budgetNs` nanoseconds have passed,
    /// and returns whether states remain unknown. Runs from an idle timer where the worker
    /// does not (see CLineStates).
    bool ComputeStatesAhead(qint64 budgetNs) { return m_states.ComputeAhead(budgetNs); }
    /// The worker or the idle slices are at work, are about to start again after a change, or
    /// their results wait to be taken.
    bool IsComputingStatesAhead() const { return m_states.IsComputingAhead(); }
    /// Lines before this one have their end states known.
    int KnownStatesEnd() const { return m_states.KnownEnd(); }
    /// Bytes the line states take (a huge text keeps one per block of lines).
    std::size_t StatesHeldBytes() const { return m_states.HeldBytes(); }
    /// Whether the states may be computed on a worker thread (by default they are); without
    /// it they are computed in idle slices of this thread.
    void SetStatesWorkerAllowed(bool allowed) { m_states.SetWorkerAllowed(allowed); }
    /// Paints every row into `target` as the screen would show it (tests, screenshots), at
    /// `devicePixelRatio` device pixels per pixel.
    void RenderRows(QImage& target, qreal devicePixelRatio = 1);

    // ISyntaxParserHost.
    std::string_view ParserLineText(int line) override;
    int ParserLineTexts(int first, int count, std::string_view* texts, bool utf8AsStored) override;
    CTextPos ParserCaret() const override { return m_sel.Caret(); }
    bool IsColouringPaused() const override;
    const CSyntaxScheme* ParserScheme() override;
    void ShowGreeting() override;

    bool OnCmdMsg(CCmdMsg& msg) override;
    /// Carries out one of the thirty movement commands; false for any other id.
    bool RunMoveCommand(int id);

    // --- Editing (CorlaTextViewEdit.cpp) ---

    /// Rows of the editing commands.
    static std::span<const CCmdEntry<CCorlaTextView>> EditCommandMap();
    /// A key's text that no key-table entry took: each character as typed (TypedChar).
    /// False when the text holds nothing to type (empty, or a Ctrl or Alt combination).
    bool OnTextInput(const QString& text, Qt::KeyboardModifiers modifiers);
    /// One typed display character: 13 is Enter, other codes below 32 and 127 are ignored.
    void TypedChar(unsigned char ch);
    /// Held edits that cannot be applied (the load failed or stopped) were dropped: a beep.
    virtual void OnHeldKeysDropped(int count);
    // The edits of typing, Enter and the deletions at the caret, without their step (also for
    // the held keys).
    void TypeChar(unsigned char ch);
    void BreakLine();
    void DeleteNext();
    void DeletePrevious();
    /// Automatic indentation after Enter and after a typed "}".
    void AfterEditAction(UndoAction action, std::string_view text) override;
    /// Without a selection, or when the view is not editable: false. Otherwise the selection
    /// collapses to its start, the caret goes there and the selected text is deleted.
    bool DeleteSelection();
    /// Replaces the selection by `text` (the search's replace) and selects the inserted text;
    /// with `openStep` in a step of its own. False when nothing changed.
    bool ReplaceSelection(std::string_view text, bool openStep);
    /// The path of the document's file (UTF-8), empty for a new document.
    virtual std::string DocumentPathName() const;
    /// The view has the keyboard focus (also while one of the window's menus is open).
    bool HasKeyboardFocus() const;

    // --- The parts the view owns, each with a responsibility of its own ---

    CViewMouse& Mouse() { return m_mouse; }
    CViewDragDrop& DragDrop() { return m_dragDrop; }
    CViewBookmarks& Bookmarks() { return m_bookmarks; }
    CViewClipboard& Clipboard() { return m_clipboard; }
    CViewStatusPanes& StatusPanes() { return m_statusPanes; }
    CViewChoosers& Choosers() { return m_choosers; }
    CViewContextMenu& ContextMenu() { return m_contextMenu; }
    CViewSpelling& Spelling() { return m_spelling; }
    const CViewSpelling& Spelling() const { return m_spelling; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* event) override;

    /// The size rule: counts invalid, both bars updated, the top line clamped again.
    void OnSize();
    void OnSetFocus();
    void OnKillFocus();

    /// Moves the viewport's pixels for one scroll step; rows or columns as pixels.
    virtual void ScrollWindowContents(int dx, int dy, bool textAreaOnly);

    /// ParseLineStates through ParseLineColours, one call per line.
    void ParseLineStatesOneByOne(unsigned startState, int first, int count, int* states);

private:
    // Movement routines (CorlaTextViewCaret.cpp).
    void MoveLeft(bool word, bool extend);
    void MoveRight(bool word, bool extend);
    void MoveUp(bool scroll, bool extend);
    void MoveDown(bool scroll, bool extend);
    void MoveHome(bool document, bool extend);
    void MoveEnd(bool document, bool extend);
    void MovePageUp(bool window, bool extend);
    void MovePageDown(bool window, bool extend);
    void FinishMove(CTextPos p, bool extend);

    // Brackets (CorlaTextView.cpp).
    void UpdateBracketPair();

    // Painting helpers (CorlaTextViewPaint.cpp).
    void OnDraw(QPainter& screen, const QRegion& region);
    void PaintRow(QPainter& dc, const CRowStyle& style, int y, int line, int gutterWidth);
    /// One text row; `line` -1 for rows past the end. `rect` is (G, 0, R, h).
    void PaintLine(QPainter& dc, const CRowStyle& style, const QRect& rect, int line);
    void DrawCaret(QPainter& dc, int row);

    void EnsureRowImage(int width, int height, qreal devicePixelRatio);

    // Scrolling helpers (CorlaTextViewScroll.cpp).
    void SetupScrollBars();
    void ApplyScrollbarsAppearance();
    void OnVScrollAction(int action);
    void OnHScrollAction(int action);
    void SetBarPosition(bool vertical, int pos);

    // Caret blinking.
    void RestartCaretBlink();
    void InvalidateCaret();

    void InvalidateMetrics();
    void ResetFonts();
    void ClearLineCaches();
    /// OnBufferChanged within a batch: positions and caches follow at once, the rest waits for
    /// the batch's end.
    void BatchedChange(const CUpdateHint* hint, UpdateFlags flags, int line);
    int MeasureLine(int line, bool* tabFree = nullptr);
    int MeasureText(std::string_view text) const;

    CViewSettings m_settings;
    bool m_bulkEdit = false;
    bool m_takesLists = true;
    bool m_overwrite = false;
    CHeldKeys m_heldKeys {*this};
    bool m_loadEndAwaited = false; // a threaded load began and its end has not reached the view
    bool m_caretSuppressed = false;
    bool m_focused = false;

    // The model's view of the text: this view's own LineCount and LineText.
    class CViewLines final : public ITextLines
    {
    public:
        explicit CViewLines(const CCorlaTextView& view)
            : m_view(view)
        { }
        int LineCount() const override { return m_view.LineCount(); }
        std::string_view LineText(int line) const override { return m_view.LineText(line); }

    private:
        const CCorlaTextView& m_view;
    };
    CViewLines m_lines {*this};
    CTextSelection m_sel {m_lines};

    friend class CViewSearchTarget;
    CViewSearchTarget m_searchTarget {*this};

    // A batch of buffer changes under way (OnBatchBegun to OnBatchEnded).
    struct CBatch
    {
        bool open = false;
        int firstLine = -1; // the first line changed, -1 while none
        int firstText = -1; // the same, bookmarks left out
        bool widths = false; // line widths may have changed
        bool lineCount = false;
        bool moved = false; // a change moved positions
    } m_batch;

    // The line widths' view of this view.
    class CWidthsHost final : public ILineWidthsHost
    {
    public:
        explicit CWidthsHost(CCorlaTextView& view)
            : m_view(view)
        { }
        int WidthLineCount() const override { return m_view.LineCount(); }
        int MeasureLineWidth(int line, bool* tabFree) override
        {
            return m_view.MeasureLine(line, tabFree);
        }
        std::string_view WidthLineText(int line) const override { return m_view.LineText(line); }
        int MeasureTextWidth(std::string_view text) override { return m_view.MeasureText(text); }
        bool WidthsOfHugeText() const override { return m_view.HugeText(); }
        int LoadedWidest() const override;
        int WidthsTopLine() const override { return m_view.m_topLine; }

    private:
        CCorlaTextView& m_view;
    };
    CWidthsHost m_widthsHost {*this};
    CLineWidths m_widths {m_widthsHost};

    // The line states' view of this view (CorlaTextViewSyntax.cpp).
    class CStatesHost final : public ILineStatesHost
    {
    public:
        explicit CStatesHost(CCorlaTextView& view)
            : m_view(view)
        { }
        int StateLineCount() const override { return m_view.LineCount(); }
        bool LineStatesMatter() override { return m_view.LineStatesMatter(); }
        bool IsColouringPaused() const override { return m_view.IsColouringPaused(); }
        void ParseLineStates(unsigned startState, int first, int count, int* states) override
        {
            m_view.ParseLineStates(startState, first, count, states);
        }
        bool StatesAheadWanted() const override;
        const CCorlaTextBuffer* StateBuffer() const override;
        std::shared_ptr<const CSyntaxScheme> WorkerScheme() override;
        void StatesArrived() override;

    private:
        CCorlaTextView& m_view;
    };
    CStatesHost m_statesHost {*this};
    CLineStates m_states {m_statesHost};
    std::string m_stateTexts; // lines converted to the display code page for the state pass
    int m_visibleLines = -1;
    int m_lineHeight = -1;
    int m_charWidth = -1;
    int m_topLine = 0;
    int m_firstColumn = 0;
    int m_gutterDigits = 0;

    QImage m_rowImage; // at the device pixels of the screen painted last
    QSize m_rowSize; // the row image's size in pixels of the view
    CFontDescription m_fontDescription;
    std::array<std::unique_ptr<CScreenFont>, 4> m_fonts;
    CClassColourTable m_colours;
    CViewSpelling m_spelling {*this};
    int m_syntaxCommand = ID_SYNTAX_AUTO;
    CSyntaxScheme m_scheme;
    std::shared_ptr<const CSyntaxScheme> m_workerScheme; // a copy while one is loaded
    CLineColourParser m_parser {*this};
    bool m_greetingOpen = false;

    CCorlaTextBuffer* m_buffer = nullptr;

    std::unique_ptr<CFlatScrollBarStyle> m_barStyle; // the bars' look unless the standard one
    CScrollInfo m_vertInfo;
    CScrollInfo m_horzInfo;
    int m_settingBars = 0; // while we set a bar ourselves, its signals are ours
    int m_sizeDepth = 0;
    bool m_sizeAgain = false;
    int m_wheelRemainder = 0;

    bool m_caretShown = false;
    bool m_caretBlinkOn = true;
    QRect m_caretPainted; // where the caret was last drawn, to clear it
    QBasicTimer m_blinkTimer;

    CRowPainter m_painter;
    CSpellUnderline m_spellUnderline;
    mutable std::string m_lineCopy; // the line being painted
    std::vector<CLineRun> m_runs;

    // --- Editing ---
    void OnEnter();
    void OnEditDelete();
    void OnEditDeleteBack();
    void OnEditTab();
    void OnEditUntab();
    void OnEditToggleOverwrite();
    void OnEditSelectAll();
    void OnEditUndo();
    void OnEditRedo();
    /// Rows of the case commands, ID_EDIT_LOWER_CASE to ID_EDIT_INVERT_CASE.
    static std::span<const CCmdRangeEntry<CCorlaTextView>> CaseCommandMap();
    void OnEditChangeCase(int id);
    void OnEditReadOnly();
    void OnFileReload();
    void OnOpenInDefaultProgram();
    void OnEditGoToLine();
    void OnUpdateGoToLine(CCmdUI& ui);
    void OnUpdateDelete(CCmdUI& ui);
    void OnUpdateEditableSelection(CCmdUI& ui);
    void OnUpdateUndo(CCmdUI& ui);
    void OnUpdateRedo(CCmdUI& ui);
    void OnUpdateReadOnly(CCmdUI& ui);
    void OnUpdateFileExists(CCmdUI& ui);
    void BlockIndent(bool unindent);

    CViewMouse m_mouse {*this};
    CViewBookmarks m_bookmarks {*this};
    CViewClipboard m_clipboard {*this};
    CViewChoosers m_choosers {*this};
    CViewContextMenu m_contextMenu {*this};
    CViewStatusPanes m_statusPanes {*this};
    CViewDragDrop m_dragDrop {*this};
};

} // namespace corla
