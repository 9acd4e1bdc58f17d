#pragma once
// The connection string of the terminal database over the SQL Server Compact 3.5 provider.
#include <string>
#include <string_view>

namespace kestrel::conversion {

inline constexpr char16_t kProvider[] = u"Microsoft.SQLSERVER.CE.OLEDB.3.5";

// The fixed run of key=value pairs, each ended by ";". A value that would end or break its pair
// (a ";", a quote, blanks at its ends) is enclosed in double quotes with inner ones doubled, so a
// folder or password can never add keys of its own.
std::u16string BuildConnectionString(std::u16string_view data_source, std::u16string_view password);

// The text with every occurrence of the password replaced, for logs and dialogs.
std::u16string MaskPassword(std::u16string text, std::u16string_view password);

}  // namespace kestrel::conversion
