# Data files that the library reads from its data folder. They are copied
# beside the library in the build tree, and installed in lib/vxbase/, which
# the library prefers when that folder exists (see LibraryDataFolder).
#
# entities.txt: the character entity table of the HTML tokenizer. It is data
# kept in the source tree; tools/make_entities.py regenerates it.
set(VX_DATA_FILES ${CMAKE_SOURCE_DIR}/html/entities.txt)
foreach(data IN LISTS VX_DATA_FILES)
  get_filename_component(name ${data} NAME)
  configure_file(${data} ${VX_OUTPUT_DIR}/${name} COPYONLY)
endforeach()
install(FILES ${VX_DATA_FILES} DESTINATION ${CMAKE_INSTALL_LIBDIR}/vxbase)
