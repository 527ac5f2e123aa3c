#pragma once

#include <QString>

#include <cstdint>
#include <exception>

namespace talver {

// The one failure type of the program: every layer raises it, callers that
// report a failure read its number, source and description.
//
// The description is a whole sentence that names the file.  The reason is
// the same failure in a few words without the file's name, for the places
// that show the name already (a list entry's tooltip, a report line, the
// command line's "PATH: reason"): "нет права записи в файл", "символ «№»
// (U+2116), строка 3, столбец 17, нельзя записать в KOI8-R".  Where the
// raiser gave none, the description stands in.
class Error : public std::exception {
public:
    Error(std::int32_t number, QString source, QString description, QString reason = {})
        : number_(number), source_(std::move(source)), description_(std::move(description)),
          reason_(std::move(reason)) {}

    std::int32_t number() const { return number_; }
    const QString& source() const { return source_; }
    const QString& description() const { return description_; }
    void setDescription(QString description) { description_ = std::move(description); }
    const QString& reason() const { return reason_.isEmpty() ? description_ : reason_; }

    const char* what() const noexcept override;

private:
    std::int32_t number_;
    QString source_;
    QString description_;
    QString reason_;
    mutable QByteArray what_;
};

}  // namespace talver
