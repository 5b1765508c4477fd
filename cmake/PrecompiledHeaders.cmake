# Precompiled headers. Nearly every unit includes the same heavy third-party headers (Qt, QCoro,
# nlohmann, GoogleTest); each group of targets below parses them once per build instead of once
# per unit. Only third-party headers go in: Brindle's own change too often to be worth it.
#
# A precompiled header is only used by a unit compiled with the same options (optimisation, -fPIC,
# the macros the headers look at), so the groups follow the options: the logic library and the
# benchmarks over it, the Qt libraries, those of them with Qt Quick, and the tests' two kinds. GCC
# warns (-Winvalid-pch, an error in CI) when a unit cannot use the one it is given.
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them, which shows a missing #include.

set(BRINDLE_PCH_STD
  <algorithm> <chrono> <cmath> <functional> <map> <memory> <optional> <string> <string_view>
  <utility> <vector>)

# A target that exists only to build one precompiled header for others to reuse.
function(brindle_pch_target name)
  cmake_parse_arguments(P "" "" "LIBS;HEADERS;OPTIONS" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// ${name}: only its precompiled header is used.\n")
  add_library(${name} OBJECT ${source})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_compile_options(${name} PRIVATE ${P_OPTIONS})
  target_precompile_headers(${name} PRIVATE ${P_HEADERS})
endfunction()

# brindle_use_pch(<group> <targets…>): nothing where the group is only built file by file.
function(brindle_use_pch group)
  if(NOT TARGET ${group})
    return()
  endif()
  foreach(target IN LISTS ARGN)
    target_precompile_headers(${target} REUSE_FROM ${group})
  endforeach()
endfunction()

# A target whose moc output is empty (its classes include theirs in their own files) or small
# would spend more on loading a precompiled header for it than on compiling it.
function(brindle_moc_without_pch target)
  get_target_property(folder ${target} BINARY_DIR)
  set_source_files_properties(${folder}/${target}_autogen/mocs_compilation.cpp
    TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

set(BRINDLE_PCH_QT_CORE
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QObject> <QPointer> <QString>
  <QStringList> <QTimer> <QUrl> <QVariant> <QJsonArray> <QJsonDocument> <QJsonObject>
  <nlohmann/json.hpp>)

# The Qt libraries' two groups are only built file by file. In batches each library is a unit or
# two, and building the header costs more than loading it saves them (measured: 14 CPU-s to build
# the first and its holder, 9 saved across its seven users).
if(BRINDLE_UNITY)
  return()
endif()

# The Qt libraries below the views: Core, Gui, D-Bus and QCoro.
brindle_pch_target(brindle_pch_qt
  LIBS Qt6::Core Qt6::Gui Qt6::DBus QCoro6::Core nlohmann_json::nlohmann_json
  HEADERS ${BRINDLE_PCH_STD} ${BRINDLE_PCH_QT_CORE}
    <QCoroTask> <QDBusConnection> <QDBusMessage> <QGuiApplication> <QRectF> <QScreen>)

# The libraries that draw, with Qt Quick.
brindle_pch_target(brindle_pch_quick
  LIBS Qt6::Core Qt6::Gui Qt6::DBus Qt6::Qml Qt6::Quick Qt6::QmlIntegration QCoro6::Core
    nlohmann_json::nlohmann_json
  HEADERS ${BRINDLE_PCH_STD} ${BRINDLE_PCH_QT_CORE}
    <QCoroTask> <QGuiApplication> <QRectF> <QScreen> <QQmlComponent> <QQmlEngine> <QQuickItem>
    <QQuickWindow> <QtQml/qqmlregistration.h> <QtQml/qqmlprivate.h>)
