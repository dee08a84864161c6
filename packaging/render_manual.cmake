# Renders the man page PAGE as the web page HTML with MANDOC.
execute_process(COMMAND "${MANDOC}" -Thtml "${PAGE}" OUTPUT_FILE "${HTML}" RESULT_VARIABLE failed)
if(failed)
  file(REMOVE "${HTML}")
  message(FATAL_ERROR "mandoc could not render ${PAGE}")
endif()
