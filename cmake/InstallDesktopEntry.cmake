# Run by the install: writes the desktop entry with the absolute path of the installed program
# in its Exec key, so that the menu starts it whether or not the prefix's bin folder is on PATH
# (~/.local/bin is added to PATH only at the login after it exists). Expects corla_entry_source,
# corla_bindir and corla_datadir from the install code before it.
if(IS_ABSOLUTE "${corla_bindir}")
    set(program "${corla_bindir}/corla")
else()
    set(program "${CMAKE_INSTALL_PREFIX}/${corla_bindir}/corla")
endif()
if(program MATCHES "[\t\r\n]")
    message(FATAL_ERROR "The program's path ${program} holds a control character and cannot "
        "be written into a desktop entry")
endif()
set(argument "${program}")
if(NOT argument MATCHES "^[A-Za-z0-9_./+-]+$")
    # Quoted: inside the quotes a backslash goes before " ` $ and \; the key-file layer then
    # reads every backslash written twice as one.
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" argument "${argument}")
    string(REPLACE "\\" "\\\\" argument "${argument}")
    set(argument "\"${argument}\"")
endif()
string(REPLACE "%" "%%" argument "${argument}")
file(READ "${corla_entry_source}" entry)
if(NOT entry MATCHES "\nExec=corla ")
    message(FATAL_ERROR "${corla_entry_source} has no line \"Exec=corla ...\" to complete")
endif()
string(REPLACE "\nExec=corla " "\nExec=${argument} " entry "${entry}")
set(destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${corla_datadir}/applications/corla.desktop")
message(STATUS "Installing: ${destination} (Exec=${argument})")
file(WRITE "${destination}" "${entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${destination}")
