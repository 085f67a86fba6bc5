# The sources of the GTK-free cores, one list for the program's build and the fuzz build.
include_guard(GLOBAL)
get_filename_component(QEL_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(QEL_PLATFORM_CORE_DIR ${QEL_ROOT}/platform/core)
set(QEL_PLATFORM_CORE_SOURCES TStringList.cpp TIniFile.cpp SystemFolders.cpp TextCharset.cpp
    EncodingLabels.cpp DownloadNames.cpp FrameTree.cpp StallRule.cpp TextUtil.cpp ResponseHead.cpp
    AddressHandOn.cpp FailureLog.cpp)
list(TRANSFORM QEL_PLATFORM_CORE_SOURCES PREPEND ${QEL_PLATFORM_CORE_DIR}/)

# Readers of other programs' files and endpoints (LZ4, JSON, curl).
set(QEL_PLATFORM_IO_DIR ${QEL_ROOT}/platform/io)
set(QEL_PLATFORM_IO_SOURCES OpenWindowSources.cpp)
list(TRANSFORM QEL_PLATFORM_IO_SOURCES PREPEND ${QEL_PLATFORM_IO_DIR}/)

set(QEL_ANALYSIS_CORE_DIR ${QEL_ROOT}/analysis/core)
set(QEL_ANALYSIS_CORE_SOURCES QelHttpTool.cpp WebPageDoc.cpp PageScanners.cpp ReportPages.cpp
    Collectors.cpp)
list(TRANSFORM QEL_ANALYSIS_CORE_SOURCES PREPEND ${QEL_ANALYSIS_CORE_DIR}/)

set(QEL_PREVIEW_CORE_DIR ${QEL_ROOT}/preview/core)
set(QEL_PREVIEW_CORE_SOURCES EventObject.cpp PreviewState.cpp SaveRules.cpp)
list(TRANSFORM QEL_PREVIEW_CORE_SOURCES PREPEND ${QEL_PREVIEW_CORE_DIR}/)

set(QEL_MAINWINDOW_CORE_DIR ${QEL_ROOT}/mainwindow/core)
set(QEL_MAINWINDOW_CORE_SOURCES SavedList.cpp MakerSite.cpp Settings.cpp BrowserList.cpp)
list(TRANSFORM QEL_MAINWINDOW_CORE_SOURCES PREPEND ${QEL_MAINWINDOW_CORE_DIR}/)
