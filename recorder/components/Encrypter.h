#pragma once
// The page parameter's substitution cipher: deciphering and a plain text replacement. Class
// members only; nothing is kept between calls. The alphabet, the shift and the built-in
// alphabet are settings whose defaults equal the enciphering side's (the stand-in's
// sample-data.json, "recorder").

#include <QString>

namespace recorder::components {

class Encrypter
{
public:
    Encrypter() = delete;

    // The defaults of the settings recorder_alphabet, recorder_shift, recorder_string_line.
    static const QString defaultAlphabet;
    static constexpr int defaultShift = 5;
    static const QString defaultStringLine;

    // Used by decrypt(); set once at start-up from the settings.
    static QString stringLine;
    static int encStep;

    // The alphabet reversed, positions from 1; a repeated character keeps its larger position.
    // Each character found maps to R[q], q = position - encStep - 1, plus n once when q <= 0;
    // characters outside the alphabet are dropped. An empty alphabet selects stringLine.
    static QString decrypt(const QString &text, const QString &alphabet = QString());
    // Every occurrence of needle, left to right without overlap, replaced.
    static QString str_replace(const QString &haystack, const QString &needle, const QString &replacement);
};

} // namespace recorder::components
