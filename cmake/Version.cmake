# The product's version and names, kept here once: the version resources of Kestrel.exe and
# Terminals.dll and the installer all take them from this file and from project(VERSION).
set(PRODUCT_VERSION_TWEAK 0)
set(PRODUCT_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(PRODUCT_VERSION_FULL "${PRODUCT_VERSION_TEXT}.${PRODUCT_VERSION_TWEAK}")
set(PRODUCT_NAME_RU "Обмен с терминалами сбора данных (ТСД)")
set(PRODUCT_COMPANY_RU "Группа разработки «Обмен с ТСД»")
set(PRODUCT_COPYRIGHT_RU "© Группа разработки «Обмен с ТСД»")
# The driver package's INFO.XML: the name the equipment catalog shows for the driver.
set(PRODUCT_DRIVER_NAME_RU "Терминалы сбора данных (Windows CE и пакетные)")
# Folder and uninstall-entry name on the user's PC: Latin letters, no blanks.
set(PRODUCT_FOLDER_NAME "TerminalExchange")

# Resource scripts (and only they) find the generated header and the shared VERSIONINFO block by
# name; C++ compile lines stay as they were.
set(PRODUCT_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version/ProductVersion.h.in ${PRODUCT_GENERATED_DIR}/ProductVersion.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version/VersionInfo.rc ${PRODUCT_GENERATED_DIR}/VersionInfo.rc COPYONLY)
string(APPEND CMAKE_RC_FLAGS " -I ${PRODUCT_GENERATED_DIR}")
