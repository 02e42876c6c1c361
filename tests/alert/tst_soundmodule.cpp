/*
 * Opens the sound module from a given folder: the built one must yield an output, an empty folder
 * null and an error text that names the module.
 */
#include "alert/soundmodule.h"

#include <QTemporaryDir>
#include <QTest>

class TestSoundModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void builtModule_givesSoundOutput();
    void missingModule_givesNoOutputAndSaysWhy();
};

void TestSoundModule::builtModule_givesSoundOutput()
{
    QString error;
    const std::unique_ptr<SoundOutput> output =
        openSoundModule(QStringLiteral(MIRELOX_SOUND_MODULE_DIR), &error);
    QVERIFY2(output, qPrintable(error));
}

void TestSoundModule::missingModule_givesNoOutputAndSaysWhy()
{
    QTemporaryDir empty;
    // The folder must exist, so that only the module is missing from it.
    QVERIFY(empty.isValid());
    QString error;
    QVERIFY(!openSoundModule(empty.path(), &error));
    QVERIFY(error.contains(QLatin1String(SoundModuleName)));
}

QTEST_GUILESS_MAIN(TestSoundModule)
#include "tst_soundmodule.moc"
