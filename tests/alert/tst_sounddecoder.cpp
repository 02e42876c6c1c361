/*
 * Checks which sounds the decoder opens, what it reads from them and how it turns the others down.
 * A decoder is built from a path, from bytes in memory or from an open descriptor, and isOpen()
 * then tells whether it can play. The tests write their input into a temporary folder, some of it
 * damaged on purpose, and readAll() drains an open decoder into a frame count and a peak. The
 * default sound of the Pulse output goes through the same decoder at the end.
 */
#include "alert/pulsesoundoutput.h"
#include "alert/sounddecoder.h"

#include "soundfixtures.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace {
// A frame is one sample for each channel; the peak is the largest absolute sample across the
// channels.
struct Decoded
{
    qint64 frames = 0;
    float peak = 0;
};

Decoded readAll(SoundDecoder &decoder)
{
    Decoded result;
    // read() counts in frames but fills samples, hence the factor. 4000 frames are no multiple of
    // 97 (41 * 97 = 3977), so such a sound also needs a read that comes back short.
    std::vector<float> buffer(static_cast<size_t>(97 * decoder.channels()));
    while (const qint64 frames = decoder.read(buffer.data(), 97)) {
        result.frames += frames;
        // Only the samples of this read count; behind them the buffer may still hold those of the
        // read before.
        for (qint64 i = 0; i < frames * decoder.channels(); ++i)
            result.peak = std::max(result.peak, std::abs(buffer[static_cast<size_t>(i)]));
    }
    return result;
}
} // namespace

class TestSoundDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodesEveryWavKind_data();
    void decodesEveryWavKind();
    void unplayable_notOpen_data();
    void unplayable_notOpen();
    void unplayable_descriptorClosedOnce();
    void outlandishHeader_notOpen_data();
    void outlandishHeader_notOpen();
    void shippedDefaultSound_isShortLoud16BitWav();
};

void TestSoundDecoder::decodesEveryWavKind_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("fromMemory");

    QTest::newRow("8-bit") << (SF_FORMAT_WAV | SF_FORMAT_PCM_U8) << 1 << false;
    QTest::newRow("16-bit stereo") << (SF_FORMAT_WAV | SF_FORMAT_PCM_16) << 2 << false;
    QTest::newRow("16-bit from memory") << (SF_FORMAT_WAV | SF_FORMAT_PCM_16) << 1 << true;
    QTest::newRow("24-bit") << (SF_FORMAT_WAV | SF_FORMAT_PCM_24) << 1 << false;
    QTest::newRow("32-bit") << (SF_FORMAT_WAV | SF_FORMAT_PCM_32) << 1 << false;
    QTest::newRow("float") << (SF_FORMAT_WAV | SF_FORMAT_FLOAT) << 2 << false;
    QTest::newRow("mu-law") << (SF_FORMAT_WAV | SF_FORMAT_ULAW) << 1 << false;
    QTest::newRow("IMA ADPCM") << (SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM) << 1 << true;
    QTest::newRow("MS ADPCM") << (SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM) << 2 << false;
    QTest::newRow("Ogg Vorbis") << (SF_FORMAT_OGG | SF_FORMAT_VORBIS) << 2 << true;
}

void TestSoundDecoder::decodesEveryWavKind()
{
    QFETCH(int, format);
    QFETCH(int, channels);
    QFETCH(bool, fromMemory);
    QTemporaryDir dir;
    // Without a suffix in the name, only the content can tell the decoder the format.
    const QString path = dir.filePath(QStringLiteral("tone"));
    constexpr int Frames = 4000;
    QVERIFY(writeTone(path, format, 16000, channels, Frames));

    SoundDecoder fromFile(path);
    SoundDecoder inMemory(fileBytes(path));
    // Both decoders are built in every row; the flag only picks the one that is checked.
    SoundDecoder &decoder = fromMemory ? inMemory : fromFile;

    QVERIFY(decoder.isOpen());
    QCOMPARE(decoder.sampleRate(), 16000);
    QCOMPARE(decoder.channels(), channels);
    const Decoded decoded = readAll(decoder);
    // Block-coded formats round the length up to whole blocks.
    QVERIFY2(decoded.frames >= Frames && decoded.frames < Frames + 2048,
             qPrintable(QString::number(decoded.frames)));
    // Full scale is 1. A tone peaking at 0.5 may drift a little in lossy formats, but one scaled
    // wrongly to 0.25 or 1.0 falls outside.
    QVERIFY2(decoded.peak > 0.4f && decoded.peak < 0.6f, qPrintable(QString::number(decoded.peak)));
}

void TestSoundDecoder::unplayable_notOpen_data()
{
    QTest::addColumn<QString>("name");
    // "-" stands for writing no file at all; other content than this and the pipe mark is written
    // as it is.
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("text named .wav") << "broken.wav" << QByteArray("RIFF and then nothing\n");
    QTest::newRow("empty file") << "empty.wav" << QByteArray();
    QTest::newRow("missing file") << "missing.wav" << QByteArray("-");
    QTest::newRow("folder") << "" << QByteArray("-");
    QTest::newRow("no path") << "-" << QByteArray("-");
    // Opening a pipe for reading would wait for a writer; "|" makes one.
    QTest::newRow("named pipe") << "pipe.wav" << QByteArray("|");
}

void TestSoundDecoder::unplayable_notOpen()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    // The name "-" gives an empty path, while an empty name gives the temporary folder itself.
    QString path = name == u"-" ? QString() : dir.filePath(name);
    if (content == "|")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (content != "-")
        QVERIFY(writeText(path, content));

    SoundDecoder decoder(path);
    QVERIFY(!decoder.isOpen());
    std::vector<float> buffer(64);
    // Reading from a decoder that is not open gives 0 frames, so a loop like the one in readAll()
    // ends at once.
    QCOMPARE(decoder.read(buffer.data(), 16), 0);
    // The same bytes must be refused from memory too; the two marks are not sound content and are
    // skipped.
    if (content != "-" && content != "|")
        QVERIFY(!SoundDecoder(content).isOpen());
}

void TestSoundDecoder::outlandishHeader_notOpen_data()
{
    QTest::addColumn<quint32>("sampleRate");
    QTest::addColumn<quint16>("channels");
    QTest::addColumn<bool>("playable");

    // Both limits are inclusive: a header exactly at the limit still opens.
    QTest::newRow("highest rate") << quint32(SoundDecoder::MaxSampleRate) << quint16(1) << true;
    QTest::newRow("most channels") << quint32(8000) << quint16(SoundDecoder::MaxChannels) << true;
    QTest::newRow("rate beyond any server") << quint32(2147483647) << quint16(1) << false;
    QTest::newRow("too many channels") << quint32(8000) << quint16(1024) << false;
}

// A header may claim any rate and channel count; the decoder's buffers follow them.
void TestSoundDecoder::outlandishHeader_notOpen()
{
    QFETCH(quint32, sampleRate);
    QFETCH(quint16, channels);
    QFETCH(bool, playable);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("odd.wav"));
    // Starts from a valid mono file, so that the patched header fields alone decide the outcome.
    QVERIFY(writeTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 4000));
    QByteArray bytes = fileBytes(path);
    // The offsets below hold only if the format chunk comes first, right after the 12 bytes of the
    // RIFF header.
    QCOMPARE(bytes.mid(12, 4), QByteArray("fmt "));
    // The canonical header: channels at 22, rate at 24, bytes per second at 28, frame size at 32.
    const auto put = [&bytes](int at, quint32 value, int size) {
        // WAV numbers are little-endian, lowest byte first: 8000 is 0x1F40 and becomes 40 1F 00
        // 00.
        for (int i = 0; i < size; ++i)
            bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(22, channels, 2);
    put(24, sampleRate, 4);
    // The derived fields follow the patched ones, at 2 bytes a sample, so the header does not
    // contradict itself. The highest rate tried, 2147483647 in mono, gives 4294967294, which still
    // fits 32 bits.
    put(28, sampleRate * 2u * channels, 4);
    put(32, 2u * channels, 2);
    QVERIFY(writeText(path, bytes));

    QCOMPARE(SoundDecoder(path).isOpen(), playable);
}

void TestSoundDecoder::unplayable_descriptorClosedOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.wav"));
    QVERIFY(writeText(path, "RIFF and then nothing\n"));
    QString error;
    FileDescriptor file = OpenRegularFileForReading(path, error);
    QVERIFY(file.isValid());
    // Noted before the move below, which hands the descriptor to the decoder.
    const int number = file.get();

    // The optional lets the test destroy the decoder at a chosen moment, while the next file is
    // open.
    std::optional<SoundDecoder> decoder(std::in_place, std::move(file));
    QVERIFY(!decoder->isOpen());
    // The failed open freed the number; whoever gets it next must keep their file.
    FileDescriptor next = OpenRegularFileForReading(path, error);
    // The system gives out the lowest free number, so getting the same one shows that the decoder
    // has already closed its file.
    QCOMPARE(next.get(), number);
    decoder.reset();
    // F_GETFD fails on a closed descriptor, so a second close by the decoder's destructor would
    // show here.
    QVERIFY(::fcntl(next.get(), F_GETFD) != -1);
}

void TestSoundDecoder::shippedDefaultSound_isShortLoud16BitWav()
{
    const QByteArray bytes = PulseSoundOutput::defaultSound();
    // A canonical header: format tag 1 (PCM) and 16 bits per sample.
    QVERIFY(bytes.startsWith("RIFF"));
    // The length is given because the second byte is zero and would otherwise end the string.
    QCOMPARE(bytes.mid(20, 2), QByteArray("\x01\x00", 2));
    QCOMPARE(bytes.mid(34, 2), QByteArray("\x10\x00", 2));
    QVERIFY(bytes.size() < 64 * 1024);

    SoundDecoder decoder(bytes);
    QVERIFY(decoder.isOpen());
    const int rate = decoder.sampleRate();
    const Decoded decoded = readAll(decoder);
    // Longer than a fifth of a second and shorter than one: at 16000 Hz, 3201 to 15999 frames.
    QVERIFY(decoded.frames > rate / 5 && decoded.frames < rate);
    QVERIFY(decoded.peak > 0.3f);
}

QTEST_GUILESS_MAIN(TestSoundDecoder)
#include "tst_sounddecoder.moc"
