# Runs `tembra templates init DIR` unless DIR already holds a template table.
if(NOT EXISTS ${DIR}/Tembra.db)
  execute_process(COMMAND ${TEMBRA} templates init ${DIR} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "tembra templates init ${DIR} failed")
  endif()
endif()
