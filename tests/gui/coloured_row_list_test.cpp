// The coloured-row list draws each row in the colour of its item data, also
// after the owner sorts the rows.

#include "gui/GuiTest.h"
#include "qt/ColouredRowList.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tsr {
namespace {

// Three rows are filled with item data that packs a row key and a colour into one 32-bit number,
// and the tests then read back what the list draws. Inks() grabs the viewport and has RowInk()
// count coloured pixels inside each row's rectangle, while Names() gives the texts in the same row
// order. Comparing the two before and after sortRows() shows whether order, colour and selection
// travel together. The list has to be visible first, which SetUp() asserts.
constexpr std::uint32_t kRed = 0x0000FF; // 0x00BBGGRR
constexpr std::uint32_t kBlue = 0xFF0000;
constexpr std::uint32_t kBlack = 0x000000;

enum class Ink { None, Red, Blue, Black };

// The text colour found in a row: the ink of its strongest pixels.
Ink RowInk(const QImage& image, const QRect& row) {
    // Smoothed glyph edges blend into the background, so only pixels near a pure colour are
    // counted. For red text, (255, 0, 0) counts as red, while a pale edge pixel such as (255, 128,
    // 128) counts for nothing.
    int red = 0, blue = 0, black = 0;
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left(); x <= row.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 70 && c.blue() < 70)
                ++red;
            else if (c.blue() > 180 && c.red() < 70 && c.green() < 70)
                ++blue;
            else if (c.red() < 60 && c.green() < 60 && c.blue() < 60)
                ++black;
        }
    }
    // A colour has to win outright. With 5 red, 5 blue and no black pixels neither test holds, and
    // the answer is None.
    if (red > blue && red > black)
        return Ink::Red;
    if (blue > red && blue > black)
        return Ink::Blue;
    return black > 0 ? Ink::Black : Ink::None;
}

class ColouredRowListTest : public ::testing::Test {
protected:
    void SetUp() override {
        list_.setColumnCount(2);
        list_.setHeaderLabels({"File Name", "Status"});
        list_.resize(320, 160);
        // Row key in the top 8 bits, colour in the low 24, as the owner keeps them.
        const std::vector<std::pair<QString, std::uint32_t>> rows = {
            {"bravo.pdf", kRed}, {"charlie.tif", kBlack}, {"alpha.jpg", kBlue}};
        // The key is the insertion index, so alpha.jpg at index 2 carries 0x02FF0000: key 2, blue.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            auto* row = new QTreeWidgetItem(&list_, {rows[i].first, "status"});
            CColouredRowList::SetItemData(row, (std::uint32_t(i) << 24) | rows[i].second);
        }
        ASSERT_TRUE(test::ShowActive(list_));
    }

    std::vector<Ink> Inks() {
        // A selected or current row may be drawn in highlight colours, so both states are dropped
        // before the grab. Callers that check the selection must do so before calling this.
        list_.clearSelection();
        list_.setCurrentItem(nullptr);
        const QImage image = list_.viewport()->grab().toImage();
        std::vector<Ink> inks;
        for (int i = 0; i < list_.topLevelItemCount(); ++i)
            inks.push_back(RowInk(image, list_.visualItemRect(list_.topLevelItem(i))));
        return inks;
    }

    std::vector<QString> Names() const {
        std::vector<QString> names;
        for (int i = 0; i < list_.topLevelItemCount(); ++i)
            names.push_back(list_.topLevelItem(i)->text(0));
        return names;
    }

    CColouredRowList list_;
};

TEST_F(ColouredRowListTest, ColourComesFromTheLow24BitsOnly) {
    // The lowest byte is red: 0x00123456 gives red 0x56, green 0x34 and blue 0x12. The top byte
    // changes nothing.
    EXPECT_EQ(CColouredRowList::TextColour(0x050000FF), QColor(255, 0, 0));
    EXPECT_EQ(CColouredRowList::TextColour(0xFF00FF00), QColor(0, 255, 0));
    EXPECT_EQ(CColouredRowList::TextColour(0x00123456), QColor(0x56, 0x34, 0x12));
}

TEST_F(ColouredRowListTest, RowsAreDrawnInTheirColour) {
    EXPECT_EQ(Inks(), (std::vector<Ink>{Ink::Red, Ink::Black, Ink::Blue}));
}

TEST_F(ColouredRowListTest, ColoursStayWithTheirRowsWhenSorted) {
    // The owner compares the rows' records, found through the key in their data.
    const std::vector<QString> byKey = Names();
    // Shifting right by 24 recovers the key, so 0x02FF0000 finds entry 2, alpha.jpg. The names
    // were copied before any sort, which keeps these indexes valid while the rows move.
    auto compareNames = [&](int direction) {
        return [&byKey, direction](std::uint32_t a, std::uint32_t b) {
            const int order = QString::compare(byKey[a >> 24], byKey[b >> 24]) * direction;
            return order != 0 ? order : 1;
        };
    };

    list_.topLevelItem(2)->setSelected(true);
    list_.sortRows(compareNames(+1));
    EXPECT_EQ(Names(), (std::vector<QString>{"alpha.jpg", "bravo.pdf", "charlie.tif"}));
    EXPECT_TRUE(list_.topLevelItem(0)->isSelected()) << "the selection moves with its row";
    EXPECT_EQ(Inks(), (std::vector<Ink>{Ink::Blue, Ink::Red, Ink::Black}));

    list_.sortRows(compareNames(-1));
    EXPECT_EQ(Names(), (std::vector<QString>{"charlie.tif", "bravo.pdf", "alpha.jpg"}));
    EXPECT_EQ(Inks(), (std::vector<Ink>{Ink::Black, Ink::Red, Ink::Blue}));
}

} // namespace
} // namespace tsr
