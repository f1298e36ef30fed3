/*
 * Supplies the program's icons, from the desktop theme or from small vector drawings. DrawingFor
 * maps a command id to a function that paints on a grid of 16 by 16 units, built from shared
 * helpers such as Page, Window and Arrow. CommandIconName maps an id to a theme name, and
 * CommandIcon joins the two, with the drawing as fallback. The helpers set the pen and brush they
 * need and do not restore them, so a drawing that goes on after a helper must set its own.
 */
#include "app/CommandIcons.h"

#include "framework/DrawnIcon.h"
#include "resources/ResourceIds.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace corla {

namespace {

using Draw = std::function<void(QPainter&)>;

// The palette shared by the drawings. Shades come from lighter() and darker(), so a change here
// carries over to the borders and faded shapes derived from it.
const QColor kInk(40, 40, 40);
const QColor kPaper(250, 250, 245);
const QColor kBlue(40, 90, 170);
const QColor kGreen(40, 130, 60);
const QColor kRed(180, 40, 40);
const QColor kYellow(230, 180, 40);

// A sheet with its top right corner cut off by 3 units: by default the cut runs from (9.5, 1.5) to
// (12.5, 4.5). Coordinates end in .5 because a pen of width 1 is centred on its line and then
// covers exactly one unit of the grid instead of half of two.
void Page(QPainter& p, const QRectF& r = QRectF(3.5, 1.5, 9, 13))
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 3, r.top());
    path.lineTo(r.right(), r.top() + 3);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawPath(path);
}

// Strokes are 2 units apart: top 5.5 and count 4 give y = 5.5, 7.5, 9.5 and 11.5. The caller must
// choose a count that fits the sheet, as nothing is clipped here.
void Lines(QPainter& p, double left, double top, int count, double width = 5)
{
    p.setPen(QPen(QColor(120, 120, 120), 1));
    for (int i = 0; i < count; ++i) {
        p.drawLine(QPointF(left, top + 2 * i), QPointF(left + width, top + 2 * i));
    }
}

void Floppy(QPainter& p, const QRectF& r, const QColor& body)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(body);
    p.drawRoundedRect(r, 1, 1);
    p.setBrush(kPaper);
    p.drawRect(QRectF(r.left() + 2, r.top(), r.width() - 4, r.height() * 0.4));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(
        QRectF(r.left() + 3, r.bottom() - r.height() * 0.35, r.width() - 6, r.height() * 0.35));
}

void Letters(QPainter& p, const QString& text, const QColor& color)
{
    p.setPen(QPen(color.darker(130), 1));
    p.setBrush(color);
    p.drawRoundedRect(QRectF(0.5, 2.5, 15, 11), 2, 2);
    QFont font = p.font();
    // Two letters need the smaller size to fit on the plate, as with "Aa"; a single "?" or "i"
    // gets 10.
    font.setPixelSize(text.size() > 1 ? 7 : 10);
    font.setBold(true);
    p.setFont(font);
    // Text is drawn with the pen, so white must be set after the plate's border has used the
    // darker colour. The text box and the plate share the centre (8, 8).
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 2, 16, 12), Qt::AlignCenter, text);
}

// The title band is 2.5 units high whatever the size of r, and is painted last so that it covers
// the top of the body.
void Window(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setBrush(kBlue);
    p.drawRect(QRectF(r.left(), r.top(), r.width(), 2.5));
}

void Arrow(QPainter& p, bool right, const QColor& color)
{
    QPainterPath path;
    if (right) {
        path.moveTo(3, 6);
        path.lineTo(9, 6);
        path.lineTo(9, 3);
        path.lineTo(14, 8);
        path.lineTo(9, 13);
        path.lineTo(9, 10);
        path.lineTo(3, 10);
    } else {
        // The right arrow mirrored about x = 8, each x becoming 16 - x: the tip moves from 14 to 2
        // and the tail from 3 to 13. A change to one shape needs the same change in the other.
        path.moveTo(13, 6);
        path.lineTo(7, 6);
        path.lineTo(7, 3);
        path.lineTo(2, 8);
        path.lineTo(7, 13);
        path.lineTo(7, 10);
        path.lineTo(13, 10);
    }
    path.closeSubpath();
    p.setPen(QPen(color.darker(140), 1));
    p.setBrush(color);
    p.drawPath(path);
}

void Curl(QPainter& p, bool clockwise)
{
    p.setPen(QPen(kBlue, 2));
    p.setBrush(Qt::NoBrush);
    const QRectF arc(3, 4, 10, 9);
    // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock when
    // positive. The clockwise curl starts at 30 degrees and spans 240 back to the bottom, so its
    // start lies at the upper right, where the head is drawn; read towards the head, the curve
    // runs clockwise. The other curl is its mirror image, starting at 150 degrees with a negative
    // span.
    p.drawArc(arc, clockwise ? 30 * 16 : 150 * 16, clockwise ? 240 * 16 : -240 * 16);
    // The head is a filled shape without an outline; the arc's pen of width 2 would make it
    // thicker.
    p.setBrush(kBlue);
    p.setPen(Qt::NoPen);
    QPainterPath head;
    if (clockwise) {
        head.moveTo(13.5, 2);
        head.lineTo(14.5, 7);
        head.lineTo(9.5, 6);
    } else {
        head.moveTo(2.5, 2);
        head.lineTo(1.5, 7);
        head.lineTo(6.5, 6);
    }
    head.closeSubpath();
    p.drawPath(head);
}

// Returns a callable instead of painting, so the caller can first ask whether the id has a drawing
// at all. The result outlives this call, so a lambda here must capture by value.
Draw DrawingFor(int id)
{
    switch (id) {
    case ID_FILE_NEW:
        return [](QPainter& p) {
            Page(p);
            p.setPen(QPen(kYellow.darker(120), 1.5));
            p.drawLine(QPointF(12, 1), QPointF(12, 6));
            p.drawLine(QPointF(9.5, 3.5), QPointF(14.5, 3.5));
        };
    case ID_FILE_OPEN:
        return [](QPainter& p) {
            p.setPen(QPen(kInk, 1));
            p.setBrush(kYellow);
            p.drawRect(QRectF(1.5, 4.5, 12, 9));
            p.setBrush(kYellow.lighter(130));
            QPainterPath lid;
            lid.moveTo(3.5, 7.5);
            lid.lineTo(15.5, 7.5);
            lid.lineTo(13.5, 13.5);
            lid.lineTo(1.5, 13.5);
            lid.closeSubpath();
            p.drawPath(lid);
        };
    case ID_FILE_SAVE:
        return [](QPainter& p) { Floppy(p, QRectF(2.5, 2.5, 11, 11), kBlue); };
    case ID_FILE_SAVE_AS:
        return [](QPainter& p) {
            Floppy(p, QRectF(1.5, 1.5, 10, 10), kBlue);
            p.setPen(QPen(kRed, 2));
            p.drawLine(QPointF(9, 14), QPointF(15, 8));
        };
    case ID_FILE_SAVE_ALL:
        return [](QPainter& p) {
            // Later shapes cover earlier ones, so the paler disk at the back has to be painted
            // first.
            Floppy(p, QRectF(1.5, 1.5, 9, 9), kBlue.lighter(140));
            Floppy(p, QRectF(5.5, 5.5, 9, 9), kBlue);
        };
    case ID_FILE_RELOAD:
        return [](QPainter& p) { Curl(p, true); };
    case ID_FILE_PRINT:
        return [](QPainter& p) {
            p.setPen(QPen(kInk, 1));
            p.setBrush(kPaper);
            p.drawRect(QRectF(4.5, 1.5, 7, 5));
            p.setBrush(QColor(170, 170, 170));
            p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1, 1);
            p.setBrush(kPaper);
            p.drawRect(QRectF(4.5, 10.5, 7, 4));
        };
    case ID_FILE_PRINT_PREVIEW:
        return [](QPainter& p) {
            Page(p, QRectF(1.5, 1.5, 9, 12));
            p.setPen(QPen(kInk, 1.5));
            p.setBrush(QColor(200, 230, 255));
            p.drawEllipse(QRectF(7, 6, 6, 6));
            p.drawLine(QPointF(12, 11), QPointF(15, 14));
        };
    case ID_WINDOW_NOTES:
        return [](QPainter& p) {
            p.setPen(QPen(kYellow.darker(150), 1));
            p.setBrush(QColor(255, 240, 140));
            p.drawRect(QRectF(2.5, 2.5, 11, 11));
            Lines(p, 4.5, 5.5, 4, 7);
        };
    case ID_VIEW_CUSTOMIZE:
        return [](QPainter& p) {
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(160, 160, 170));
            QPainterPath gear;
            // Eight teeth, 45 degrees apart. The tooth is defined around the origin, pointing up;
            // the transform turns it first and then moves it to the centre (8, 8). For i = 2 its
            // tip goes from (0, -7) to (15, 8).
            for (int i = 0; i < 8; ++i) {
                QTransform t;
                t.translate(8, 8);
                t.rotate(i * 45);
                gear.addPolygon(t.map(QPolygonF(QRectF(-1.5, -7, 3, 4))));
            }
            // The teeth begin at radius 3, inside this disc of radius 5, so they join it without a
            // gap. simplified() then leaves a path without crossing edges.
            gear.addEllipse(QPointF(8, 8), 5, 5);
            p.drawPath(gear.simplified());
            p.setBrush(kPaper);
            p.drawEllipse(QPointF(8, 8), 2, 2);
        };
    case ID_WINDOW_TILE_HORZ:
        return [](QPainter& p) {
            Window(p, QRectF(1.5, 1.5, 13, 6));
            Window(p, QRectF(1.5, 8.5, 13, 6));
        };
    case ID_WINDOW_TILE_VERT:
        return [](QPainter& p) {
            Window(p, QRectF(1.5, 1.5, 6, 13));
            Window(p, QRectF(8.5, 1.5, 6, 13));
        };
    case ID_WINDOW_CASCADE:
        return [](QPainter& p) {
            Window(p, QRectF(1.5, 1.5, 9, 8));
            Window(p, QRectF(5.5, 5.5, 9, 9));
        };
    case ID_WINDOW_CLOSE_ALL:
        return [](QPainter& p) {
            Window(p, QRectF(1.5, 1.5, 9, 8));
            Window(p, QRectF(5.5, 5.5, 9, 9));
            p.setPen(QPen(kRed, 2));
            p.drawLine(QPointF(7.5, 8.5), QPointF(12.5, 13));
            p.drawLine(QPointF(12.5, 8.5), QPointF(7.5, 13));
        };
    case ID_FILE_CLOSE:
        return [](QPainter& p) {
            Page(p);
            p.setPen(QPen(kRed, 2));
            p.drawLine(QPointF(5, 6), QPointF(11, 12));
            p.drawLine(QPointF(11, 6), QPointF(5, 12));
        };
    case ID_HELP_CONTEXT:
        return [](QPainter& p) { Letters(p, QStringLiteral("?"), kBlue); };
    case ID_APP_ABOUT:
        return [](QPainter& p) { Letters(p, QStringLiteral("i"), kGreen); };
    case ID_APP_EXIT:
        return [](QPainter& p) {
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(150, 100, 60));
            p.drawRect(QRectF(2.5, 1.5, 7, 13));
            // The arrow spans x = 3 to 14 and the door ends at 9.5, so painting the arrow second
            // makes it lead out of the door.
            Arrow(p, true, kRed);
        };
    case ID_EDIT_CUT:
        return [](QPainter& p) {
            p.setPen(QPen(kInk, 1.3));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(2, 10, 4, 4));
            p.drawEllipse(QRectF(10, 10, 4, 4));
            p.drawLine(QPointF(5, 10.5), QPointF(11, 1.5));
            p.drawLine(QPointF(11, 10.5), QPointF(5, 1.5));
        };
    case ID_EDIT_COPY:
        return [](QPainter& p) {
            Page(p, QRectF(1.5, 1.5, 8, 10));
            Page(p, QRectF(6.5, 4.5, 8, 10));
        };
    case ID_EDIT_PASTE:
        return [](QPainter& p) {
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(170, 120, 70));
            p.drawRoundedRect(QRectF(2.5, 2.5, 10, 12), 1, 1);
            p.setBrush(QColor(190, 190, 190));
            p.drawRect(QRectF(5.5, 1.5, 4, 3));
            Page(p, QRectF(7.5, 6.5, 7, 8));
        };
    case ID_EDIT_DELETE:
        return [](QPainter& p) {
            p.setPen(QPen(kRed, 2.5));
            p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
            p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        };
    case ID_EDIT_UNDO:
        return [](QPainter& p) { Curl(p, false); };
    case ID_EDIT_REDO:
        return [](QPainter& p) { Curl(p, true); };
    case ID_EDIT_TOGGLE_BOOKMARK:
        return [](QPainter& p) {
            QPainterPath flag;
            flag.moveTo(4.5, 1.5);
            flag.lineTo(11.5, 1.5);
            flag.lineTo(11.5, 14.5);
            flag.lineTo(8, 11);
            flag.lineTo(4.5, 14.5);
            flag.closeSubpath();
            p.setPen(QPen(kBlue.darker(130), 1));
            p.setBrush(kBlue);
            p.drawPath(flag);
        };
    case ID_EDIT_PREV_BOOKMARK:
        return [](QPainter& p) { Arrow(p, false, kBlue); };
    case ID_EDIT_NEXT_BOOKMARK:
        return [](QPainter& p) { Arrow(p, true, kBlue); };
    case ID_EDIT_CLEAR_BOOKMARKS:
        return [](QPainter& p) {
            Arrow(p, true, kBlue.lighter(150));
            p.setPen(QPen(kRed, 2));
            p.drawLine(QPointF(3, 13), QPointF(13, 3));
        };
    case ID_TOOLS_OPEN_DEFAULT:
        return [](QPainter& p) {
            Window(p, QRectF(1.5, 3.5, 11, 10));
            Arrow(p, true, kGreen);
        };
    case ID_TOOLS_FUNCTIONS:
        return [](QPainter& p) { Letters(p, QStringLiteral("Aa"), QColor(120, 60, 150)); };
    case ID_TOOLS_CODE_PAGE:
        return [](QPainter& p) { Letters(p, QStringLiteral("Бу"), QColor(30, 120, 130)); };
    case ID_TOOLS_SYNTAX:
        return [](QPainter& p) {
            Page(p);
            p.setPen(QPen(kBlue, 1));
            p.drawLine(QPointF(5, 5.5), QPointF(9, 5.5));
            p.setPen(QPen(kRed, 1));
            p.drawLine(QPointF(5, 8.5), QPointF(11, 8.5));
            p.setPen(QPen(kGreen, 1));
            p.drawLine(QPointF(5, 11.5), QPointF(8, 11.5));
        };
    case ID_EDIT_FIND_REPLACE:
    case ID_EDIT_REPEAT:
        // Both commands share the magnifier; the captured id adds the green chevron for
        // ID_EDIT_REPEAT only.
        return [id](QPainter& p) {
            p.setPen(QPen(kInk, 1.5));
            p.setBrush(QColor(200, 230, 255));
            p.drawEllipse(QRectF(2, 2, 8, 8));
            p.drawLine(QPointF(9, 9), QPointF(14, 14));
            if (id == ID_EDIT_REPEAT) {
                p.setPen(QPen(kGreen, 1.5));
                p.drawLine(QPointF(11, 2), QPointF(14, 5));
                p.drawLine(QPointF(14, 5), QPointF(11, 8));
            }
        };
    default:
        // An empty function, which tests as false in BuiltInCommandIcon.
        return {};
    }
}

} // namespace

// Each id named here also has a case in DrawingFor, so the theme lookup has a drawing to fall back
// on; a new id should be added to both. The reverse does not hold: Save All and the tiling
// commands, for example, have a drawing but no theme name. The result points to a string literal
// and must not be freed.
const char* CommandIconName(int id)
{
    switch (id) {
    case ID_FILE_NEW:
        return "document-new";
    case ID_FILE_OPEN:
        return "document-open";
    case ID_FILE_SAVE:
        return "document-save";
    case ID_FILE_SAVE_AS:
        return "document-save-as";
    case ID_FILE_RELOAD:
        return "view-refresh";
    case ID_FILE_PRINT:
        return "document-print";
    case ID_FILE_PRINT_PREVIEW:
        return "document-print-preview";
    case ID_FILE_CLOSE:
        return "document-close";
    case ID_VIEW_CUSTOMIZE:
        return "document-properties";
    case ID_HELP_CONTEXT:
        return "help-contents";
    case ID_APP_ABOUT:
        return "help-about";
    case ID_APP_EXIT:
        return "application-exit";
    case ID_EDIT_CUT:
        return "edit-cut";
    case ID_EDIT_COPY:
        return "edit-copy";
    case ID_EDIT_PASTE:
        return "edit-paste";
    case ID_EDIT_DELETE:
        return "edit-delete";
    case ID_EDIT_UNDO:
        return "edit-undo";
    case ID_EDIT_REDO:
        return "edit-redo";
    case ID_EDIT_TOGGLE_BOOKMARK:
        return "bookmark-new";
    case ID_EDIT_PREV_BOOKMARK:
        return "go-previous";
    case ID_EDIT_NEXT_BOOKMARK:
        return "go-next";
    case ID_EDIT_CLEAR_BOOKMARKS:
        return "edit-clear";
    case ID_TOOLS_OPEN_DEFAULT:
        return "system-run";
    case ID_TOOLS_CODE_PAGE:
        return "preferences-desktop-locale";
    case ID_EDIT_FIND_REPLACE:
        return "edit-find-replace";
    case ID_EDIT_REPEAT:
        return "edit-find";
    default:
        return "";
    }
}

// The test matters because calling an empty std::function throws std::bad_function_call.
QIcon BuiltInCommandIcon(int id)
{
    const Draw draw = DrawingFor(id);
    return draw ? DrawnIcon(draw) : QIcon();
}

QIcon CommandIcon(int id)
{
    const QIcon ownDrawing = BuiltInCommandIcon(id);
    const char* name = CommandIconName(id);
    // Without a theme name there is nothing to look up. The drawing may itself be null here, for
    // an id that neither switch knows.
    if (name[0] == '\0') {
        return ownDrawing;
    }
    // The fallback is used only when the theme lacks the name, so a theme icon wins over the
    // drawing.
    return QIcon::fromTheme(QString::fromLatin1(name), ownDrawing);
}

// The theme's generic text icon, or else the default sheet with four lines from x = 5.5 to 10.5,
// inside its edges at 3.5 and 12.5.
QIcon DocumentIcon()
{
    return QIcon::fromTheme(QStringLiteral("text-x-generic"), DrawnIcon([](QPainter& p) {
        Page(p);
        Lines(p, 5.5, 5.5, 4);
    }));
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // Size 48 gives ":/icons/corla-48.png". Each size in the list needs an image of that name
        // in the program's Qt resources; the About box asks for the 48 pixel one.
        icon.addFile(QStringLiteral(":/icons/corla-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

} // namespace corla
