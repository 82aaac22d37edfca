// The student list's columns as a user reads them: each as wide as its values
// on the first page (from a few hundred values, whatever the number of
// students), the grid's spare width shared out, and every border still the
// user's to drag.
#include "StudentListScreen.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <numeric>

namespace {

// Adds to the list screen's tests the room the columns share and the width a cell's text needs.
class Columns : public test::StudentListScreen {
protected:
    // The viewport's width is what the columns fill when no horizontal scroll bar shows.
    static int room(Form7* form) { return grid(form)->viewport()->width(); }
    // The width a cell needs to show its text whole: the text and the style's
    // margins.
    static int needed(Form7* form, const QString& text)
    {
        QTableView* view = grid(form);
        // The style's focus-frame margin plus one pixel, counted once on each side of the text.
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        return view->fontMetrics().horizontalAdvance(text) + 2 * margin;
    }
};

// A text of the given length, cut from a value of the field's kind.
std::string ofLength(const std::string& like, int length)
{
    // Repeats `like` until it is long enough, then cuts it to the length. For example,
    // "+91987654321" cut to 14 gives "+91987654321+9". A length of zero or less gives an empty
    // string.
    std::string text;
    while (static_cast<int>(text.size()) < length)
        text += like;
    return text.substr(0, static_cast<std::size_t>(length));
}

TEST_F(Columns, TheFirstPageShowsEveryValueWholeWhereTheGridHasRoom)
{
    // Character counts per field. Father and mother names share `parent`, and ID is not inserted,
    // so it has no length here.
    struct Lengths {
        int name, parent, gender, mobile, email, course, duration, address;
    };
    const Lengths everyday{16, 16, 6, 10, 24, 22, 1, 38};
    const Lengths longer{24, 22, 6, 14, 30, 33, 1, 48};
    const Lengths longest{34, 34, 6, 14, 40, 33, 1, 70};
    const struct {
        const char* what;
        Lengths page;
        // The rows after the first page.
        Lengths later;
        // Whether the address has room to show whole.
        bool addressWhole;
    } cases[] = {
        {"everyday", everyday, everyday, true},
        {"long but usual", longer, longer, true},
        {"longer values further down than the page has room for", everyday, longest, true},
        {"an address as long as the grid is wide", {16, 16, 6, 10, 24, 22, 1, 300}, everyday, false},
    };
    // Each case starts from an empty table and closes its screen at the end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        records.exec("DELETE FROM student");
        // The first 15 rows take the page's lengths and the other 15 the later ones. Only the rows
        // the page shows are checked below.
        for (int i = 0; i < 30; ++i) {
            const Lengths& lengths = i < 15 ? c.page : c.later;
            // Every other row a little shorter, as real rows are.
            const int less = i % 2 ? 3 : 0;
            const auto value = [&](const std::string& like, int length) {
                // Quoted as an SQL literal. None of the sample texts hold a quote.
                return "'" + ofLength(like, std::max(1, length - less)) + "'";
            };
            records.exec("INSERT INTO student (Name, Father_name, Mother_name, Gender, "
                         "Mobile_no, Email_id, Course, "
                         "Duration, Address) VALUES (" +
                         value("Venkata Subramanian Ramachandran ", lengths.name) + ", " +
                         value("Krishnamurthy Raghavan Iyengar ", lengths.parent) + ", " +
                         value("Meenakshi Sundaram Lakshmi ", lengths.parent) + ", " + value("Female", lengths.gender) +
                         ", " + value("+91987654321", lengths.mobile) + ", " +
                         value("venkata.subramanian@example.org", lengths.email) + ", " +
                         value("Diploma in Mechanical Engineering ", lengths.course) + ", " +
                         value("3", lengths.duration) + ", " +
                         value("No. 250, 4th Cross, Mukherjee Road, Bengaluru - 560099 ", lengths.address) + ")");
        }
        Form7* form = open();
        test::settle();
        QTableView* view = grid(form);
        QHeaderView* headings = view->horizontalHeader();
        // The row under the viewport's last pixel line, plus one, is the number of rows at least
        // partly shown. When that pixel is below the last row, rowAt gives -1, this becomes 0, and
        // the assertion fails.
        const int pageRows = view->rowAt(view->viewport()->height() - 1) + 1;
        ASSERT_GT(pageRows, 5);
        for (int column = 0; column < model(form)->columnCount(); ++column) {
            // No column is narrower than its heading asks.
            EXPECT_GE(headings->sectionSize(column), headings->sectionSizeHint(column)) << "heading " << column;
            // Column 9 is Address, the last field, and only it may be cut, and only in the last
            // case.
            const bool whole = c.addressWhole || column != 9;
            for (int row = 0; row < pageRows; ++row) {
                const int width = needed(form, cell(form, row, column));
                if (whole) {
                    EXPECT_GE(view->columnWidth(column), width) << "row " << row << ", column " << column;
                } else {
                    EXPECT_LT(view->columnWidth(column), width) << "the address is cut";
                }
            }
        }
        if (!c.addressWhole) {
            // The extra pixel allows for the third being rounded.
            EXPECT_LE(view->columnWidth(9), room(form) / 3 + 1) << "a third of the grid at most";
        }
        int total = 0;
        for (int column = 0; column < model(form)->columnCount(); ++column)
            total += view->columnWidth(column);
        // The widths must add up to the viewport exactly: no gap and no overflow.
        EXPECT_EQ(total, room(form)) << "the spare width is shared out, none left over";
        EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
        test::unloadAllScreens();
    }

    // The user can still drag a border.
    Form7* form = open();
    test::settle();
    QHeaderView* headings = grid(form)->horizontalHeader();
    EXPECT_EQ(headings->sectionResizeMode(1), QHeaderView::Interactive);
    const int before = headings->sectionSize(1);
    // The last pixel of section 1 in the header's viewport coordinates. Pressing there starts a
    // resize rather than a click on the heading.
    const int border = headings->sectionViewportPosition(1) + before - 1;
    const int y = headings->height() / 2;
    QTest::mousePress(headings->viewport(), Qt::LeftButton, {}, QPoint(border, y));
    QTest::mouseMove(headings->viewport(), QPoint(border + 40, y));
    QTest::mouseRelease(headings->viewport(), Qt::LeftButton, {}, QPoint(border + 40, y));
    // The drag of 40 pixels must widen the section by exactly 40.
    EXPECT_EQ(headings->sectionSize(1), before + 40);
}

// Counts what is measured of the cells.
class CountingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Counts each cell measured, then measures as the base delegate does.
        ++measured;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    // Mutable because sizeHint is const.
    mutable int measured = 0;
};

TEST_F(Columns, AHundredThousandStudentsAreSizedFromAFewRows)
{
    // Inserts 100000 students, student i with mobile 9000000000 + i.
    records.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                 "WHERE i < 100000) "
                 "INSERT INTO student (Name, Mobile_no, Course, Address) "
                 "SELECT 'Student ' || i, 9000000000 + i, 'B.Com', i || ', MG "
                 "Road, Bengaluru' FROM n");
    CountingDelegate* counting = nullptr;
    // The lambda builds the screen with the counting delegate already on the grid. `counting`
    // stays null unless the lambda is what built the opened screen, which the later check
    // confirms.
    standIn(gui::ScreenId::Form7, [&counting] {
        auto* form = new Form7;
        // Parented to the form, which owns and deletes it.
        counting = new CountingDelegate(form);
        form->findChild<QTableView*>("DataGrid1")->setItemDelegate(counting);
        return form;
    });
    Form7* form = open();
    test::settle();
    ASSERT_NE(counting, nullptr);
    EXPECT_EQ(model(form)->rowCount(), 100000);
    EXPECT_GT(counting->measured, 0) << "the columns were sized to their values";
    // 100000 rows of 10 columns are a million cells, so fewer than 1000 measured means sizing
    // looks at a small sample.
    EXPECT_LT(counting->measured, 1000) << "of a million values";
    // Even sized from a sample, the address column fits the first row's address.
    EXPECT_GE(grid(form)->columnWidth(9), needed(form, cell(form, 0, 9)));
}

} // namespace
