#pragma once

#include <QString>

#include <cstdint>
#include <exception>

namespace talver {

// The one failure type of the program: every layer raises it, callers that
// report a failure read its number, source and description.
class Error : public std::exception {
public:
    Error(std::int32_t number, QString source, QString description)
        : number_(number), source_(std::move(source)), description_(std::move(description)) {}

    std::int32_t number() const { return number_; }
    const QString& source() const { return source_; }
    const QString& description() const { return description_; }
    void setDescription(QString description) { description_ = std::move(description); }

    const char* what() const noexcept override;

private:
    std::int32_t number_;
    QString source_;
    QString description_;
    mutable QByteArray what_;
};

}  // namespace talver
