#include "gui/Fonts.h"

#include <QFont>
#include <QStringList>

namespace gui {

void installFontSubstitutions()
{
    // Display faces: a bold serif stands in for the shadowed face. A compact one: the titles'
    // boxes were sized for that face, and the wider or taller serifs run past them.
    const QStringList displaySerif{"Liberation Serif", "Nimbus Roman", "DejaVu Serif"};
    const QStringList bookSerif{"P052", "Palatino", "DejaVu Serif"};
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

} // namespace gui
