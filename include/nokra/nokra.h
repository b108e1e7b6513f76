// Every public header of nokra.
#pragma once

#include <nokra/strings/c_string.h>
#include <nokra/strings/c_memory_buffer.h>
#include <nokra/strings/c_integer.h>
#include <nokra/encoding/char_code.h>
#include <nokra/encoding/system.h>
#include <nokra/encoding/c_stream_converter.h>
#include <nokra/encoding/c_encoding_detector.h>
#include <nokra/encoding/c_mime.h>
#include <nokra/encoding/c_html_entities.h>
#include <nokra/system/c_time.h>
#include <nokra/system/nokra_common.h>
#include <nokra/system/os_version.h>
#include <nokra/files/c_file_stream.h>
#include <nokra/files/c_find.h>
#include <nokra/files/c_ini_file.h>
#include <nokra/files/c_trace.h>
#include <nokra/sync/c_critical_section.h>
#include <nokra/sync/c_event.h>
#include <nokra/sync/c_synchronize.h>
