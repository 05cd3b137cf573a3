#pragma once

#include <QString>
#include <QUrl>

#include <array>
#include <optional>

namespace ov {

// The hardware makers whose warranty and update pages the console knows.
class WarrantyVendor {
public:
    enum Value : quint8 { dell, hp, apple, dynabook, ibm, lenovo };

    constexpr WarrantyVendor(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static const std::array<WarrantyVendor, 6>& allCases();

    // The vendor of a manufacturer name as hardware reports it (trimmed, any
    // letter case), or nothing for an unknown maker.
    static std::optional<WarrantyVendor> fromManufacturer(const QString& manufacturer);

    // The vendor's public warranty-check page.
    QUrl url() const;
    // The vendor's driver and update downloads.
    QUrl updatesURL() const;

private:
    Value value_;
};

} // namespace ov
