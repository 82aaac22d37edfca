#!/usr/bin/env bash
# Composes the background pictures that were redrawn so that their screens' labels and entries
# lie over quiet parts of the picture. Not part of the build: the JPEGs it writes are committed.
# Needs openclipart-svg, librsvg2-bin (rsvg-convert) and imagemagick (convert).
# Usage: resources/compose/compose.sh [form1 form3 form5 form6 form8 form9 form10]   (default: all)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/../pictures
art=/usr/share/openclipart/svg
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# render SVG HEIGHT PNG: the clip art at that height, trimmed to its drawing.
render() { rsvg-convert -h "$2" "$art/$1" -o "$tmp/r.png"; convert "$tmp/r.png" -trim +repage "$3"; }
# shadowed IN OUT: a soft drop shadow below and right of a drawing with transparency.
shadowed() {
    convert "$1" \( +clone -background black -shadow 55x6+6+6 \) +swap -background none -layers merge +repage "$2"
}
# wood W H DARK LIGHT OUT: wood grain, noise drawn out along the grain (made wider than asked
# and cut to size, so that no end of the grain shows the blur's edge).
wood() {
    convert -size "$(($1 * 2 + 200))x$2" xc: -seed 7 +noise Random -colorspace gray -motion-blur 0x40+0 \
        -crop "$(($1 * 2))x$2+100+0" +repage -resize "$1x$2!" -auto-level +level-colors "$3,$4" "$5"
}

form5() {
    # A stack of coloured books at the left of a wooden table, before a white wall; the label
    # column and the entries (from x 323 on, down to y 320) lie over plain wall.
    local w=650 h=407 table=334
    convert -size ${w}x${table} radial-gradient:'#ffffff-#e4e8ec' "$tmp/wall.png"
    wood $w $((h - table)) '#4e2c12' '#9b6a3c' "$tmp/table.png"
    # The table's back edge catches the light; its front falls into shade.
    convert "$tmp/table.png" \( -size ${w}x$((h - table)) gradient:'#ffffff-#000000' \) \
        -compose SoftLight -composite "$tmp/table.png"
    convert "$tmp/wall.png" "$tmp/table.png" -append "$tmp/bg.png"
    render education/books/stack_of_books_01.svg 245 "$tmp/stack.png"
    convert "$tmp/stack.png" -resize x215 "$tmp/stack.png"
    shadowed "$tmp/stack.png" "$tmp/stack-s.png"
    convert "$tmp/bg.png" "$tmp/stack-s.png" -geometry +14+$((table + 30 - 215)) -composite \
        -quality 90 "$out/form5.jpg"
}

form1() {
    # The splash: books with a globe on top and a slate at the left, on a pale ledge under a
    # deep-blue board. The progress text and bar (from x 255, y 355 on) lie over the ledge.
    local w=626 h=417 ledge=348
    convert -size ${w}x${ledge} radial-gradient:'#3a63a8-#0c1b3e' "$tmp/board.png"
    # A warm glow behind the books.
    convert -size ${w}x${ledge} xc:none -fill '#ffd9a040' -draw "circle 150,210 150,40" -blur 0x40 "$tmp/glow.png"
    convert "$tmp/board.png" "$tmp/glow.png" -compose Screen -composite "$tmp/board.png"
    wood $w $((h - ledge)) '#e2d3b4' '#f6efe0' "$tmp/ledge.png"
    convert "$tmp/ledge.png" -fill '#b49a70' -draw "rectangle 0,0 $w,2" -fill '#fffaf0' -draw "rectangle 0,3 $w,4" "$tmp/ledge.png"
    convert "$tmp/board.png" "$tmp/ledge.png" -append "$tmp/bg.png"
    render education/books/stack_of_books_taller_ga_.svg 205 "$tmp/books.png"
    render geography/globe_marcelo_staudt_.svg 112 "$tmp/globe.png"
    render education/slate-apple_benji_park_01.svg 96 "$tmp/slate.png"
    for part in books globe slate; do shadowed "$tmp/$part.png" "$tmp/$part-s.png"; done
    # The globe stands on the top book, which lies a little below the stack's highest corner.
    local top=$((ledge + 14 - 205)) globe
    globe=$(identify -format %h "$tmp/globe.png")
    convert "$tmp/bg.png" \
        "$tmp/books-s.png" -geometry +52+$top -composite \
        "$tmp/globe-s.png" -geometry +92+$((top + 8 - globe)) -composite \
        "$tmp/slate-s.png" -geometry +8+$((ledge + 40 - 96)) -composite \
        -quality 90 "$out/form1.jpg"
}

form6() {
    # A pile of books with an open book on top at the right, before a background running from a
    # deep orange through rose to blue: deep enough at the left that the white heading reads.
    local w=534 h=200
    convert -size ${h}x$((w / 2)) gradient:'#c4661a-#b0577a' -rotate -90 "$tmp/left.png"
    convert -size ${h}x$((w - w / 2)) gradient:'#b0577a-#2457b8' -rotate -90 "$tmp/right.png"
    convert "$tmp/left.png" "$tmp/right.png" +append "$tmp/bg.png"
    render education/books/stack_of_books_01.svg 120 "$tmp/stack.png"
    convert "$tmp/stack.png" -resize x104 "$tmp/stack.png"
    render education/books/open_book_nae_02.svg 90 "$tmp/open.png"
    convert "$tmp/open.png" -resize 112x "$tmp/open.png"
    # The open book lies on the top book of the pile.
    local open
    open=$(identify -format %h "$tmp/open.png")
    convert -size 200x220 xc:none "$tmp/stack.png" -geometry +20+100 -composite \
        "$tmp/open.png" -geometry +34+$((100 + 40 - open)) -composite -trim +repage "$tmp/pile.png"
    shadowed "$tmp/pile.png" "$tmp/pile-s.png"
    convert "$tmp/bg.png" "$tmp/pile-s.png" -gravity SouthEast -geometry +22+14 -composite \
        -quality 92 "$out/form6.jpg"
}

form8() {
    # A teacher pointing at a chalk-covered blackboard. Shipped at the size it is shown (825
    # pixels high, in the stated proportions). The teacher stands low enough that the heading's
    # band passes over the board above her head, and the chalk keeps to the middle of the board,
    # away from the labels and entries at the left.
    local w=1293 h=825
    convert -size ${w}x${h} gradient:'#ece1c8-#d3c19c' "$tmp/wall.png"
    # Frame and board.
    wood 1240 760 '#4a2a12' '#8c5a30' "$tmp/frame.png"
    convert -size 1168x688 xc:'#2c3a33' -seed 3 -attenuate 0.35 +noise Gaussian -blur 0x2 \
        \( -size 1168x688 xc: -seed 5 +noise Random -colorspace gray -blur 0x30 -auto-level \
           -level 35%,100% \) -compose SoftLight -composite "$tmp/board.png"
    convert "$tmp/frame.png" "$tmp/board.png" -geometry +36+36 -composite "$tmp/frame.png"
    shadowed "$tmp/frame.png" "$tmp/frame-s.png"
    # Chalk: the strokes of the earlier picture's doodles (their bright thin lines, lifted off its
    # board by a top-hat filter), kept in the middle of the board only.
    git -C "$here" show 3c16f54:resources/pictures/form8.jpg >"$tmp/old.jpg"
    convert "$tmp/old.jpg" -resize ${w}x${h}! -colorspace gray -morphology TopHat Disk:5 \
        -level 12%,55% "$tmp/chalk.png"
    # (Not where the earlier teacher's hand held her pointer.)
    convert -size ${w}x${h} xc:black -fill white -draw "rectangle 600,170 960,760" \
        -fill black -draw "ellipse 885,410 75,65 0,360" -blur 0x12 "$tmp/keep.png"
    convert "$tmp/chalk.png" "$tmp/keep.png" -compose Multiply -composite "$tmp/chalk.png"
    convert "$tmp/wall.png" "$tmp/frame-s.png" -geometry +26+22 -composite \
        "$tmp/chalk.png" -compose Screen -composite "$tmp/bg.png"
    # The presenter of the clip art, without its chart board.
    python3 - "$art/education/inservice_presentation_01.svg" "$tmp/presenter.svg" <<'PY'
import sys, xml.etree.ElementTree as ET
ET.register_namespace('', 'http://www.w3.org/2000/svg')
tree = ET.parse(sys.argv[1])
root = tree.getroot()
for child in list(root):
    if child.get('id') == 'g1557':  # the chart board and its pie chart
        root.remove(child)
tree.write(sys.argv[2])
PY
    rsvg-convert -h 1400 "$tmp/presenter.svg" -o "$tmp/p.png"
    convert "$tmp/p.png" -trim +repage -resize x600 "$tmp/presenter.png"
    shadowed "$tmp/presenter.png" "$tmp/presenter-s.png"
    convert "$tmp/bg.png" "$tmp/presenter-s.png" -gravity SouthEast -geometry +60+12 -composite \
        -sampling-factor 4:2:0 -quality 85 "$out/form8.jpg"
}

form3() {
    # The padlock over the world map, as composed before, shipped at the size it is shown: the
    # height of its box (880 pixels) in the stated proportions.
    git -C "$here" show 3c16f54:resources/pictures/form3.jpg >"$tmp/old.jpg"
    convert "$tmp/old.jpg" -filter Lanczos -resize 1320x880 -quality 90 "$out/form3.jpg"
}

# sheet ANGLE HEIGHT OUT: the lined page of the clip art, recoloured yellow and turned.
sheet() {
    render office/paper2.svg "$2" "$tmp/sheet0.png"
    convert "$tmp/sheet0.png" +level-colors '#7a5a00,#fff07a' -background none -rotate "$1" "$3"
}
# badge SIZE OUT: the waste bin on a round white badge in a red ring.
badge() {
    local s=$1 r=$(($1 / 2))
    convert -size ${s}x${s} xc:none -fill '#d23a2a' -draw "circle $r,$r $r,2" \
        -fill white -draw "circle $r,$r $r,$((s / 7))" "$tmp/ring.png"
    render computer/icons/gnome-fs-trash-full.svg $((s * 55 / 100)) "$tmp/bin.png"
    convert "$tmp/ring.png" "$tmp/bin.png" -gravity center -composite "$2"
}

form9() {
    # A yellow sheet with the waste-bin badge over its lower right, on a yellow ground; both at
    # the right, clear of the heading, the label, the entry and the buttons at the left.
    local w=700 h=450
    convert -size ${w}x${h} radial-gradient:'#ffd84a-#f0b20c' "$tmp/bg.png"
    sheet 0 310 "$tmp/sheet.png"
    badge 160 "$tmp/badge.png"
    shadowed "$tmp/sheet.png" "$tmp/sheet-s.png"
    shadowed "$tmp/badge.png" "$tmp/badge-s.png"
    convert "$tmp/bg.png" "$tmp/sheet-s.png" -geometry +440+60 -composite \
        "$tmp/badge-s.png" -geometry +475+235 -composite -quality 90 "$out/form9.jpg"
}

form10() {
    # A tilted yellow document with a larger waste-bin badge beside it, on plain yellow; both on
    # the right half, clear of the heading, the label, the entry and the buttons.
    local w=700 h=450
    convert -size ${w}x${h} xc:'#f6cc25' "$tmp/bg.png"
    sheet -8 290 "$tmp/sheet.png"
    badge 200 "$tmp/badge.png"
    shadowed "$tmp/sheet.png" "$tmp/sheet-s.png"
    shadowed "$tmp/badge.png" "$tmp/badge-s.png"
    convert "$tmp/bg.png" "$tmp/sheet-s.png" -geometry +395+70 -composite \
        "$tmp/badge-s.png" -geometry +455+140 -composite -quality 90 "$out/form10.jpg"
}

if [ $# -eq 0 ]; then set -- form1 form3 form5 form6 form8 form9 form10; fi
for picture in "$@"; do "$picture"; done
