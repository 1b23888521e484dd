# Unity builds (-DCMAKE_UNITY_BUILD=ON): each target's sources are compiled in batches, one
# translation unit a batch, so the headers they share are read once a batch. The files in
# cmake/UnityExcluded.txt cannot join a batch: they define names of internal linkage that
# another file of their target defines too, or hold code gcc warns of only inside a batch
# (members of internal linkage types, inlining false positives). They are compiled alone.
include(Layering)

function(skelvar_exclude_from_unity)
  set(list_file ${PROJECT_SOURCE_DIR}/cmake/UnityExcluded.txt)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} excluded REGEX "^[^#]")
  skelvar_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(folder ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      if(NOT IS_ABSOLUTE ${source})
        set(source ${folder}/${source})
      endif()
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
      if(relative IN_LIST excluded)
        set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                                    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
