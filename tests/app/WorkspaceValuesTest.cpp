#include "app/WorkspaceValues.h"

#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ov;

TEST(WorkspaceValuesTest, ServiceLabels)
{
    const QString exactly128 = QString(120, u'a') + QStringLiteral(".service");
    const QString of129 = exactly128 + u'x';
    const struct {
        QString text;
        QStringList labels;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("com.a, com.b\ncom.c\tcom.d"), {"com.a", "com.b", "com.c", "com.d"}},
        {QStringLiteral("com.a,\n,,com.a\ncom.b"), {"com.a", "com.b"}},
        {QStringLiteral("com.a\u2003com.b\u00a0com.c"), {"com.a", "com.b", "com.c"}},
        {QStringLiteral("good bad/label semi;colon ok_1-2"), {"good", "ok_1-2"}},
        {QStringLiteral("caf\u00e9 com.x"), {"com.x"}},
        {exactly128 + u' ' + of129, {exactly128}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkspaceValues::serviceLabels(c.text), c.labels) << c.text.toStdString();
    EXPECT_EQ(exactly128.toUtf8().size(), 128);

    QStringList many;
    for (int i = 0; i < 31; ++i)
        many.append(QStringLiteral("label%1").arg(i));
    const QStringList kept = WorkspaceValues::serviceLabels(many.join(u','));
    EXPECT_EQ(kept, many.mid(0, 30));
}

TEST(WorkspaceValuesTest, OptionsFromTheStoredSettings)
{
    QTemporaryDir dir;
    UserSettings settings(dir.filePath(QStringLiteral("settings.json")));
    ScanOptions fresh = WorkspaceValues::options(settings);
    EXPECT_EQ(fresh.logMinutes, 15);
    EXPECT_EQ(fresh.windowsLogHours, 24);
    EXPECT_TRUE(fresh.serviceLabels.isEmpty());
    EXPECT_TRUE(fresh.storagePaths.isEmpty());
    EXPECT_EQ(fresh.windowsStorage.selection, QStringLiteral("Interactive User"));
    EXPECT_EQ(fresh.windowsServices.selection, QStringLiteral("Any"));

    QStringList nine;
    for (int i = 1; i <= 9; ++i)
        nine.append(QStringLiteral("/Volumes/Data/%1").arg(i));
    settings.setSavedFolders(UserSettings::encodeStorageFolders(nine));
    settings.setLogMinutes(10);
    settings.setServiceLabels(QStringLiteral("com.a\ncom.a,com.b"));
    const ScanOptions set = WorkspaceValues::options(settings);
    EXPECT_EQ(set.storagePaths, nine.mid(0, 8));
    EXPECT_EQ(set.logMinutes, 10);
    EXPECT_EQ(set.serviceLabels, (QStringList{"com.a", "com.b"}));

    EXPECT_FALSE(WorkspaceValues::dashboardPages(settings));
    settings.setDashboardScope("[]");
    EXPECT_EQ(WorkspaceValues::dashboardPages(settings), QList<DiagnosticPage>{});
    settings.setDashboardScope("not json");
    EXPECT_FALSE(WorkspaceValues::dashboardPages(settings));
}

TEST(WorkspaceValuesTest, TargetLabelAndInjectionTarget)
{
    EXPECT_EQ(WorkspaceValues::diagnosticTargetLabel(QStringLiteral("  pc-01 \n")), QStringLiteral("pc-01"));
    EXPECT_EQ(WorkspaceValues::diagnosticTargetLabel(QStringLiteral(" \n ")), QStringLiteral("Target device"));

    const struct {
        const char* text;
        std::optional<InjectionTarget> target;
    } cases[] = {
        {"This Mac", InjectionTarget::local()},
        {" this mac ", InjectionTarget::local()},
        {"pc-01.corp.example", InjectionTarget::share("pc-01.corp.example")},
        {"sam@mac-01.local:2222", InjectionTarget::share("mac-01.local")},
        {"10.0.0.5", InjectionTarget::share("10.0.0.5")},
        {"fe80::1", std::nullopt},
        {"[2001:db8::1]", std::nullopt},
        {"", std::nullopt},
        {"not a host!", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkspaceValues::injectionTarget(QString::fromUtf8(c.text)), c.target) << c.text;
}

TEST(WorkspaceValuesTest, DiagnosticLayout)
{
    const QByteArray devicesJson = test::fixture(QStringLiteral("service/devices.json"));
    const auto devices = json::decodeBytes<QList<FleetDevice>>(devicesJson);
    std::optional<FleetDevice> mac;
    for (const FleetDevice& d : devices)
        if (d.platform == FleetDevice::macPlatform)
            mac = d;
    ASSERT_TRUE(mac);
    const Identifier gone = *Identifier::parse(QStringLiteral("00000000-0000-4000-8000-000000000099"));
    using Inputs = WorkspaceValues::LayoutInputs;
    const struct {
        const char* name;
        Inputs inputs;
        DiagnosticPreview layout;
    } cases[] = {
        {"This Mac", Inputs{"This Mac"}, DiagnosticPreview::localMac},
        {"SSH", Inputs{"sam@mac.local"}, DiagnosticPreview::sshMac},
        {"SSH beats Windows", Inputs{"sam@mac.local", {}, {}, true}, DiagnosticPreview::sshMac},
        {"plain host", Inputs{"pc-01"}, DiagnosticPreview::windows},
        {"Windows target", Inputs{"This Mac", {}, {}, true}, DiagnosticPreview::windows},
        {"unparseable", Inputs{""}, DiagnosticPreview::windows},
        {"managed Mac by model", Inputs{"pc-01", {}, {}, false, mac}, DiagnosticPreview::managedMac},
        {"managed Mac by list", Inputs{"", devices, mac->id}, DiagnosticPreview::managedMac},
        {"enrollment gone", Inputs{"This Mac", devices, gone}, DiagnosticPreview::windows},
        {"enrollment gone, model holds a Mac", Inputs{"This Mac", devices, gone, false, mac},
         DiagnosticPreview::managedMac},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkspaceValues::diagnosticLayout(c.inputs), c.layout) << c.name;
}
