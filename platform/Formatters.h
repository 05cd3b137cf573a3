#pragma once

#include <QLocale>
#include <QString>

#include <QtGlobal>

namespace ov::format {

// How byte counts are written.
// - file: decimal multiples (1 KB = 1,000 bytes), for sizes on disk and in transfers;
// - memory: binary multiples (1 KB = 1,024 bytes), for installed and free memory.
enum class ByteCountStyle { file, memory };

// A byte count in a short human form: "0 bytes", "1 byte", "999 bytes", "12 KB",
// "1.5 MB", "2.34 GB". Kilobytes show no fraction, megabytes one digit and larger
// units two; trailing zero digits are dropped. Numbers follow `locale`.
QString byteCount(qint64 bytes, ByteCountStyle style, const QLocale& locale = QLocale());
// An unsigned count limited to the largest signed 64-bit value, as sizes are
// written.
qint64 cappedToInt64(quint64 value);

// A whole number of seconds as an abbreviated duration in days, hours, minutes
// and seconds ("2d 5m 7s"): at most three units, counted from the largest unit
// that is not zero; units of value zero are left out; the shown units are not
// rounded. Zero seconds is "0s".
QString abbreviatedDuration(quint64 seconds, const QLocale& locale = QLocale());

} // namespace ov::format
