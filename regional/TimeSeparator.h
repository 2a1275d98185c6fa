// The time separator of the user's regional settings, as one Windows-1252 character.
#pragma once

#include <QLocale>
#include <QStringView>

namespace tvl {

// The character between the hour and the minute fields of a Qt time format ("HH:mm" gives ':',
// "H.mm" gives '.'). ':' when there is no such single character or Windows-1252 cannot hold it.
char TimeSeparatorOfFormat(QStringView timeFormat);

// The time separator of a locale's short time format.
char TimeSeparatorOf(const QLocale& locale);

// The time separator of the regional settings now in force (QLocale(): the system locale unless
// the application set another default).
char RegionalTimeSeparator();

}  // namespace tvl
