# The ODBC entry points that each driver compiles into itself (not part of drvcommon: they need
# the driver's classes through odbc_driver.h).
#
# drv_odbc_entry_points(<target>) adds the sources to the driver's object library <target>.
# drv_odbc_exports(<library> <version script>) makes the driver library export exactly the
# names of the version script; the driver's tests check the exported set with check_exports.py.
set(DRV_ODBC_ENTRY_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "Shared ODBC entry points")

function(drv_odbc_entry_points target)
  file(GLOB sources CONFIGURE_DEPENDS ${DRV_ODBC_ENTRY_DIR}/*.cpp)
  target_sources(${target} PRIVATE ${sources})
  target_include_directories(${target} PUBLIC ${DRV_ODBC_ENTRY_DIR})
endfunction()

function(drv_odbc_exports library script)
  target_link_options(${library} PRIVATE -Wl,--version-script=${script})
  set_property(TARGET ${library} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()
