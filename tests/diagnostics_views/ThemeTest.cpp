/*
 * Checks the diagnostics views' shared look: fixed and per-scheme colours, how a scheme is chosen
 * from a palette or a setting, and what the card style and primary button draw. The colour tests
 * compare resolved values directly. The drawing tests put widgets in a ViewTestHost, which lays
 * them out and shows them, and then read single pixels back as hex strings. A widget must be in
 * the host before its geometry or pixels mean anything.
 */
#include "ViewTestHost.h"

#include "diagnostics/views/WorkspaceCardStyle.h"
#include "diagnostics/views/WorkspacePrimaryButton.h"
#include "diagnostics/views/WorkspaceTheme.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace ov;
using WorkspaceTheme::Scheme;

namespace {

// An opaque colour gives just "#12263A"; with alpha 128 it would give "#12263A/128". A translucent
// colour therefore fails against a plain literal instead of matching on red, green and blue alone.
QString hex(const QColor& color)
{
    return color.name(QColor::HexRgb).toUpper() + (color.alpha() == 255 ? QString() : QStringLiteral("/%1").arg(color.alpha()));
}

} // namespace

TEST(ThemeTest, FixedColoursAreTheSameInBothSchemes)
{
    // The table holds the accessor functions rather than their colours, so that the loop can call
    // each one twice and compare the addresses it returns.
    const std::pair<const QColor& (*)(), const char*> cases[] = {
        {WorkspaceTheme::header, "#12263A"},       {WorkspaceTheme::sidebar, "#19354D"},
        {WorkspaceTheme::iconWell, "#24495F"},     {WorkspaceTheme::selected, "#24516A"},
        {WorkspaceTheme::chromeBorder, "#315C73"}, {WorkspaceTheme::chromeText, "#E6EFF5"},
        {WorkspaceTheme::chromeMuted, "#AAC4D6"},  {WorkspaceTheme::mint, "#72DED6"},
    };
    for (const auto& [color, expected] : cases) {
        EXPECT_EQ(hex(color()), QString::fromLatin1(expected));
        // Created once and shared.
        EXPECT_EQ(&color(), &color());
    }
}

TEST(ThemeTest, AdaptiveColoursResolvePerScheme)
{
    const std::tuple<const WorkspaceTheme::AdaptiveColor& (*)(), const char*, const char*> cases[] = {
        {WorkspaceTheme::accent, "#087E79", "#51CCC3"},    {WorkspaceTheme::page, "#F4F7FA", "#101923"},
        {WorkspaceTheme::card, "#FFFFFF", "#182634"},      {WorkspaceTheme::alternate, "#F1F6F9", "#1F303F"},
        {WorkspaceTheme::border, "#D9E1E8", "#30485A"},
    };
    for (const auto& [color, light, dark] : cases) {
        EXPECT_EQ(hex(color().resolve(Scheme::light)), QString::fromLatin1(light));
        EXPECT_EQ(hex(color().resolve(Scheme::dark)), QString::fromLatin1(dark));
        // Resolving through a palette must agree with resolving by scheme, so the palettes built
        // for the two schemes have to be recognised again as dark and light.
        EXPECT_EQ(hex(color().resolve(WorkspaceTheme::palette(Scheme::dark))), QString::fromLatin1(dark));
        EXPECT_EQ(hex(color().resolve(WorkspaceTheme::palette(Scheme::light))), QString::fromLatin1(light));
    }
}

TEST(ThemeTest, AnAppearanceThatIsNeitherDarkNorLightResolvesLight)
{
    // Window and text are the same grey, so neither is the lighter one and light is the expected
    // fallback. The second palette has pale text on a dark window and must resolve dark.
    QPalette neither;
    neither.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    neither.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(WorkspaceTheme::schemeOf(neither), Scheme::light);
    EXPECT_EQ(hex(WorkspaceTheme::card().resolve(neither)), QStringLiteral("#FFFFFF"));

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(hex(WorkspaceTheme::card().resolve(dark)), QStringLiteral("#182634"));
}

TEST(ThemeTest, AppearanceSettingIsExactAndSystemFollowsTheApplicationPalette)
{
    // The application palette is shared by the whole process, so it is kept here and put back at
    // the end. The checks are EXPECT, not ASSERT, so a failing one still reaches the restore.
    const QPalette original = QApplication::palette();
    struct Case {
        const char* setting;
        Scheme onLightSystem;
        Scheme onDarkSystem;
    };
    // Only the exact words "Dark" and "Light" force a scheme. "dark", "LIGHT" and the empty
    // setting behave like "System": light under a light palette, dark under a dark one.
    const Case cases[] = {
        {"Dark", Scheme::dark, Scheme::dark},        {"Light", Scheme::light, Scheme::light},
        {"System", Scheme::light, Scheme::dark},     {"dark", Scheme::light, Scheme::dark},
        {"", Scheme::light, Scheme::dark},           {"LIGHT", Scheme::light, Scheme::dark},
    };
    // This first pass sets no palette, so it relies on the one the process started with being
    // light.
    for (const Case& c : cases)
        EXPECT_EQ(WorkspaceTheme::schemeForAppearance(QString::fromLatin1(c.setting)), c.onLightSystem) << c.setting;
    QApplication::setPalette(WorkspaceTheme::palette(Scheme::dark));
    for (const Case& c : cases)
        EXPECT_EQ(WorkspaceTheme::schemeForAppearance(QString::fromLatin1(c.setting)), c.onDarkSystem) << c.setting;
    QApplication::setPalette(original);
}

TEST(ThemeTest, ChangingTheAppearanceRedrawsAdaptiveColours)
{
    // QWidget::setStyle does not take ownership. The style is declared before the host, so it is
    // destroyed after the window that owns the box using it.
    WorkspaceCardStyle style;
    auto* content = new QWidget;
    auto* box = new QGroupBox(QStringLiteral("Adapters"));
    box->setStyle(&style);
    (new QVBoxLayout(box))->addWidget(new QLabel(QStringLiteral("Body")));
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(box);

    test::ViewTestHost host(content, {360, 220});

    WorkspaceTheme::applyAppearance(host.window(), QStringLiteral("Light"));
    test::ViewTestHost::settle();
    // A point in the body, just inside the bottom edge. It is reused after the switch to dark,
    // while the samples at y = 3 fall in the title band, which has its own colour.
    const QPoint body(box->width() / 2, box->height() - 4);
    EXPECT_EQ(hex(test::pixelAt(box, body)), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(hex(test::pixelAt(box, {box->width() / 2, 3})), QStringLiteral("#F1F6F9"));

    // Neither the widgets nor their style are touched between the two switches, so the new colours
    // can only come from repainting with the new appearance.
    WorkspaceTheme::applyAppearance(host.window(), QStringLiteral("Dark"));
    test::ViewTestHost::settle();
    EXPECT_EQ(hex(test::pixelAt(box, body)), QStringLiteral("#182634"));
    EXPECT_EQ(hex(test::pixelAt(box, {box->width() / 2, 3})), QStringLiteral("#1F303F"));
}

TEST(ThemeTest, CardStyleLaysOutTitleBandRuleAndPaddedContent)
{
    WorkspaceCardStyle style;
    auto* box = new QGroupBox(QStringLiteral("System Identity"));
    box->setStyle(&style);
    auto* label = new QLabel(QStringLiteral("Hardware Model"));
    (new QVBoxLayout(box))->addWidget(label);
    test::ViewTestHost host(box, {360, 200});

    // With a title font 16 high, for example, the band is 36: it fills rows 0 to 35, the rule is
    // row 36, the contents margin is 37 and the label starts at 37 + 11 = 48.
    const int band = WorkspaceCardStyle::titleBandHeight(box->title());
    EXPECT_EQ(band, QFontMetrics(WorkspaceCardStyle::titleFont()).height() + 20);
    // Content starts under the band and its 1-point rule, padded 11.
    EXPECT_EQ(box->contentsMargins().top(), band + 1);
    // The layout is given no margins of its own, so the 11 on each checked side comes from the
    // style.
    EXPECT_EQ(label->geometry().top(), band + 1 + 11);
    EXPECT_EQ(label->geometry().left(), 11);
    // The rule and the outline in the border colour.
    EXPECT_EQ(hex(test::pixelAt(box, {box->width() / 2, band})), QStringLiteral("#D9E1E8"));
    EXPECT_EQ(hex(test::pixelAt(box, {box->width() / 2, box->height() - 1})), QStringLiteral("#D9E1E8"));
    // Without a title there is no band.
    EXPECT_EQ(WorkspaceCardStyle::titleBandHeight(QString()), 0);
    EXPECT_TRUE(host.saveScreenshots(QStringLiteral("card-style")));
}

TEST(ThemeTest, PrimaryButtonOpacityAndFills)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    auto* enabled = new WorkspacePrimaryButton(QStringLiteral("Probe"));
    auto* disabled = new WorkspacePrimaryButton(QStringLiteral("Run Storage Scan"));
    auto* pressed = new WorkspacePrimaryButton(QStringLiteral("Connect"));
    auto* inDisabledParent = new QWidget;
    // This button is never disabled itself. Qt passes the disabled state of a parent on to its
    // children, and the opacity must follow that effective state.
    auto* nested = new WorkspacePrimaryButton(QStringLiteral("Nested"), inDisabledParent);
    disabled->setEnabled(false);
    // Holds the pressed look without any mouse event.
    pressed->setDown(true);
    layout->addWidget(enabled);
    layout->addWidget(disabled);
    layout->addWidget(pressed);
    layout->addWidget(inDisabledParent);
    // The inner button is in no layout, so its parent would otherwise have no size to reserve for
    // it.
    inDisabledParent->setMinimumSize(nested->sizeHint());
    inDisabledParent->setEnabled(false);

    test::ViewTestHost host(row, {520, 80});
    EXPECT_DOUBLE_EQ(enabled->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(disabled->opacity(), 0.48);
    EXPECT_DOUBLE_EQ(nested->opacity(), 0.48);

    const QFontMetrics metrics(WorkspaceTheme::systemFont(13, QFont::DemiBold));
    EXPECT_EQ(enabled->sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("Probe")) + 26);
    EXPECT_GE(enabled->sizeHint().height(), 30);

    // Sampled in the padding, clear of the label and the rounded corners.
    const auto fill = [](QWidget* button) { return test::pixelAt(button, {6, button->height() / 2}); };
    // The enabled and pressed fills are the same in both schemes; only the disabled one changes,
    // because the page shows through it.
    for (Scheme scheme : {Scheme::light, Scheme::dark}) {
        host.setScheme(scheme);
        EXPECT_EQ(hex(fill(enabled)), QStringLiteral("#087E79"));
        EXPECT_EQ(hex(fill(pressed)), QStringLiteral("#24516A"));
        // The same fill at 0.48 over the page.
        const QColor faded = fill(disabled);
        const QColor pageColor = WorkspaceTheme::page().resolve(scheme);
        // The QRgb constructor ignores the alpha byte, so this colour is opaque.
        const QColor teal(0x087E79);
        // In light, red is 0.48 * 8 + 0.52 * 244 = 130.72. The tolerance of 1.5 below leaves room
        // for rounding while painting.
        const auto blend = [](int over, int under) { return 0.48 * over + 0.52 * under; };
        EXPECT_NEAR(faded.red(), blend(teal.red(), pageColor.red()), 1.5);
        EXPECT_NEAR(faded.green(), blend(teal.green(), pageColor.green()), 1.5);
        EXPECT_NEAR(faded.blue(), blend(teal.blue(), pageColor.blue()), 1.5);
    }
    EXPECT_TRUE(host.saveScreenshots(QStringLiteral("primary-buttons")));
}
