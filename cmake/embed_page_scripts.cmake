cmake_minimum_required(VERSION 3.25)
# Writes OUT from TEMPLATE with @BRIDGE_JS@, @DIALOG_JS@ and @OPENER_JS@ replaced by the texts
# of the files BRIDGE, DIALOG and OPENER; OUT is left untouched when nothing changed.
# Run as: cmake -DTEMPLATE=<in> -DOUT=<out> -DBRIDGE=<js> -DDIALOG=<js> -DOPENER=<js>
#   -P embed_page_scripts.cmake
file(READ "${TEMPLATE}" source)
foreach(script BRIDGE DIALOG OPENER)
  file(READ "${${script}}" text)
  string(REPLACE "@${script}_JS@" "${text}" source "${source}")
endforeach()
file(WRITE "${OUT}.new" "${source}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
