#pragma once

// What the detector found, as the file list's tooltip and the command line
// say it: "Похоже на KOI8-R (уверенность 98 %)", "Уже в UTF-8",
// "Двоичный файл", "Только ASCII", "Не похоже на русский текст",
// "Текст в UTF-16 LE".

#include <QString>

namespace talver {

struct Detection;

QString DescribeDetection(const Detection& detection);

}  // namespace talver
