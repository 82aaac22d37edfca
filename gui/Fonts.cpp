#include "gui/Fonts.h"

#include <QFont>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

#include <array>

namespace gui {

namespace {

struct SizedFace {
    const char* face;
    // The stand-in's size for one point of the face.
    double scale;
};

// "Microsoft YaHei": the 18 pt labels have boxes 25 pixels high. Liberation Sans at 18 pt needs
// 27 for a line, and cuts the descenders of "p" and "(" by two rows; at 11/12 of the size it keeps
// its proportions and every descender shows. No free sans is shorter in the line at full size.
constexpr std::array sizedFaces{SizedFace{"Microsoft YaHei", 11.0 / 12.0}};

} // namespace

void installFontSubstitutions()
{
    // Display faces: a bold serif stands in for the shadowed face. A compact one: the titles'
    // boxes were sized for that face, and the wider or taller serifs run past them.
    const QStringList displaySerif{"Liberation Serif", "Nimbus Roman", "DejaVu Serif"};
    // The book face of the two banded headings, asked for in its semibold weight: Linux
    // Libertine has one (P052 has none, and drew them regular) and fits the band's height.
    const QStringList bookSerif{"Linux Libertine O", "Liberation Serif", "DejaVu Serif"};
    // Handwriting and calligraphy faces: a chancery.
    const QStringList chancery{"Z003", "URW Chancery L", "DejaVu Serif"};
    // Text faces: a clean sans.
    const QStringList sans{"Liberation Sans", "DejaVu Sans"};

    QFont::insertSubstitutions("Imprint MT Shadow", displaySerif);
    QFont::insertSubstitutions("Lucida Bright", bookSerif);
    QFont::insertSubstitutions("Lucida Calligraphy", chancery);
    QFont::insertSubstitutions("Lucida Handwriting", chancery);
    QFont::insertSubstitutions("MV Boli", chancery);
    for (const char* face : {"Microsoft YaHei", "MS Sans Serif", "Myanmar Text", "Javanese Text"})
        QFont::insertSubstitutions(face, sans);
}

void applyFontSizes(QWidget* screen)
{
    // The designs give every font in the controls' style sheets ("font: bold 18pt "Face";"), so
    // the size is changed there: a font set in code would lose to the style sheet's.
    for (const SizedFace& sized : sizedFaces) {
        const QString face = QString::fromLatin1(sized.face);
        const QRegularExpression size(
            QStringLiteral(R"((\d+(?:\.\d+)?)pt(\s+"%1"))").arg(QRegularExpression::escape(face)));
        for (QWidget* control : screen->findChildren<QWidget*>()) {
            QString sheet = control->styleSheet();
            if (!sheet.contains(face))
                continue;
            QString mapped;
            qsizetype done = 0;
            for (const QRegularExpressionMatch& match : size.globalMatch(sheet)) {
                const double points = match.captured(1).toDouble() * sized.scale;
                mapped += QStringView(sheet).mid(done, match.capturedStart() - done);
                mapped += QString::number(points, 'f', 2) + QStringLiteral("pt") + match.captured(2);
                done = match.capturedEnd();
            }
            mapped += QStringView(sheet).mid(done);
            control->setStyleSheet(mapped);
        }
    }
}

} // namespace gui
