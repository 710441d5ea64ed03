// The framework's default information table: the answers for every information type that no
// table of the driver's chain gives. Entries are sorted by type; the tests check the order, the
// count and every value.
//
// Types 1012 to 1027 are the framework's own items, not ODBC's: word lists and identifier
// characters of the SQL dialect (1012 to 1019), the FOR UPDATE clause (1023) and small settings
// that the drivers override in their tables.
#include "connection/baseinfo.h"

namespace {

constexpr BaseInfoEntry kDefaultEntries[] = {
    baseInfoNumber16(0, 0),         // SQL_MAX_DRIVER_CONNECTIONS
    baseInfoNumber16(1, 0),         // SQL_MAX_CONCURRENT_ACTIVITIES
    baseInfoText(7, "04.00.0000"),  // SQL_DRIVER_VER
    baseInfoNumber32(8, 1),         // SQL_FETCH_DIRECTION
    baseInfoNumber16(9, 1),         // SQL_ODBC_API_CONFORMANCE
    baseInfoText(11, "N"),          // SQL_ROW_UPDATES
    baseInfoNumber16(12, 1),        // SQL_ODBC_SAG_CLI_CONFORMANCE
    baseInfoText(13, ""),           // SQL_SERVER_NAME
    baseInfoText(14, "\\"),         // SQL_SEARCH_PATTERN_ESCAPE
    baseInfoNumber16(15, 0),        // SQL_ODBC_SQL_CONFORMANCE
    baseInfoResource(17, 20101),    // SQL_DBMS_NAME
    baseInfoText(19, "N"),          // SQL_ACCESSIBLE_TABLES
    baseInfoText(20, "N"),          // SQL_ACCESSIBLE_PROCEDURES
    baseInfoText(21, "Y"),          // SQL_PROCEDURES
    baseInfoNumber16(22, 1),        // SQL_CONCAT_NULL_BEHAVIOR
    baseInfoNumber16(23, 2),        // SQL_CURSOR_COMMIT_BEHAVIOR
    baseInfoNumber16(24, 2),        // SQL_CURSOR_ROLLBACK_BEHAVIOR
    baseInfoText(25, "N"),          // SQL_DATA_SOURCE_READ_ONLY
    baseInfoText(27, "N"),          // SQL_EXPRESSIONS_IN_ORDERBY
    baseInfoNumber16(28, 1),        // SQL_IDENTIFIER_CASE
    baseInfoText(29, " "),          // SQL_IDENTIFIER_QUOTE_CHAR
    baseInfoNumber16(31, 18),       // SQL_MAX_CURSOR_NAME_LEN
    baseInfoNumber16(32, 0),        // SQL_MAX_SCHEMA_NAME_LEN
    baseInfoNumber16(33, 0),        // SQL_MAX_PROCEDURE_NAME_LEN
    baseInfoNumber16(34, 0),        // SQL_MAX_CATALOG_NAME_LEN
    baseInfoText(36, "N"),          // SQL_MULT_RESULT_SETS
    baseInfoText(37, "Y"),          // SQL_MULTIPLE_ACTIVE_TXN
    baseInfoText(38, "Y"),          // SQL_OUTER_JOINS
    baseInfoResource(39, 20102),    // SQL_OWNER_TERM
    baseInfoResource(40, 20105),    // SQL_PROCEDURE_TERM
    baseInfoText(41, "."),          // SQL_QUALIFIER_NAME_SEPARATOR
    baseInfoResource(42, 20104),    // SQL_QUALIFIER_TERM
    baseInfoNumber32(43, 9),        // SQL_SCROLL_CONCURRENCY
    baseInfoNumber32(44, 1),        // SQL_SCROLL_OPTIONS
    baseInfoResource(45, 20106),    // SQL_TABLE_TERM
    baseInfoNumber16(46, 1),        // SQL_TXN_CAPABLE
    baseInfoNumber32(48, 0),        // SQL_CONVERT_FUNCTIONS
    baseInfoNumber32(53, 0),        // SQL_CONVERT_BIGINT
    baseInfoNumber32(54, 0),        // SQL_CONVERT_BINARY
    baseInfoNumber32(55, 0),        // SQL_CONVERT_BIT
    baseInfoNumber32(56, 0),        // SQL_CONVERT_CHAR
    baseInfoNumber32(57, 0),        // SQL_CONVERT_DATE
    baseInfoNumber32(58, 0),        // SQL_CONVERT_DECIMAL
    baseInfoNumber32(59, 0),        // SQL_CONVERT_DOUBLE
    baseInfoNumber32(60, 0),        // SQL_CONVERT_FLOAT
    baseInfoNumber32(61, 0),        // SQL_CONVERT_INTEGER
    baseInfoNumber32(62, 0),        // SQL_CONVERT_LONGVARCHAR
    baseInfoNumber32(63, 0),        // SQL_CONVERT_NUMERIC
    baseInfoNumber32(64, 0),        // SQL_CONVERT_REAL
    baseInfoNumber32(65, 0),        // SQL_CONVERT_SMALLINT
    baseInfoNumber32(66, 0),        // SQL_CONVERT_TIME
    baseInfoNumber32(67, 0),        // SQL_CONVERT_TIMESTAMP
    baseInfoNumber32(68, 0),        // SQL_CONVERT_TINYINT
    baseInfoNumber32(69, 0),        // SQL_CONVERT_VARBINARY
    baseInfoNumber32(70, 0),        // SQL_CONVERT_VARCHAR
    baseInfoNumber32(71, 0),        // SQL_CONVERT_LONGVARBINARY
    baseInfoText(73, "N"),          // SQL_INTEGRITY
    baseInfoNumber16(74, 2),        // SQL_CORRELATION_NAME
    baseInfoNumber16(75, 1),        // SQL_NON_NULLABLE_COLUMNS
    baseInfoText(77, "03.51"),      // SQL_DRIVER_ODBC_VER
    baseInfoNumber32(78, 0),        // SQL_LOCK_TYPES
    baseInfoNumber32(80, 7),        // SQL_POSITIONED_STATEMENTS
    baseInfoNumber32(81, 11),       // SQL_GETDATA_EXTENSIONS
    baseInfoNumber32(82, 0),        // SQL_BOOKMARK_PERSISTENCE
    baseInfoNumber32(83, 0),        // SQL_STATIC_SENSITIVITY
    baseInfoNumber16(84, 0),        // SQL_FILE_USAGE
    baseInfoNumber16(85, 1),        // SQL_NULL_COLLATION
    baseInfoNumber32(86, 1),        // SQL_ALTER_TABLE
    baseInfoText(87, "N"),          // SQL_COLUMN_ALIAS
    baseInfoNumber16(88, 2),        // SQL_GROUP_BY
    baseInfoText(89, ""),           // SQL_KEYWORDS
    baseInfoText(90, "Y"),          // SQL_ORDER_BY_COLUMNS_IN_SELECT
    baseInfoNumber32(91, 31),       // SQL_OWNER_USAGE
    baseInfoNumber32(92, 1),        // SQL_QUALIFIER_USAGE
    baseInfoNumber16(93, 3),        // SQL_QUOTED_IDENTIFIER_CASE
    baseInfoText(94, ""),           // SQL_SPECIAL_CHARACTERS
    baseInfoNumber32(95, 31),       // SQL_SUBQUERIES
    baseInfoNumber32(96, 3),        // SQL_UNION
    baseInfoNumber16(97, 0),        // SQL_MAX_COLUMNS_IN_GROUP_BY
    baseInfoNumber16(98, 0),        // SQL_MAX_COLUMNS_IN_INDEX
    baseInfoNumber16(99, 0),        // SQL_MAX_COLUMNS_IN_ORDER_BY
    baseInfoNumber16(100, 0),       // SQL_MAX_COLUMNS_IN_SELECT
    baseInfoNumber16(101, 0),       // SQL_MAX_COLUMNS_IN_TABLE
    baseInfoLimit(102, 0),          // SQL_MAX_INDEX_SIZE
    baseInfoText(103, "N"),         // SQL_MAX_ROW_SIZE_INCLUDES_LONG
    baseInfoLimit(104, 0),          // SQL_MAX_ROW_SIZE
    baseInfoLimit(105, 0),          // SQL_MAX_STATEMENT_LEN
    baseInfoNumber16(106, 0),       // SQL_MAX_TABLES_IN_SELECT
    baseInfoLimit(108, 0),          // SQL_MAX_CHAR_LITERAL_LEN
    baseInfoNumber32(109, 0),       // SQL_TIMEDATE_ADD_INTERVALS
    baseInfoNumber32(110, 0),       // SQL_TIMEDATE_DIFF_INTERVALS
    baseInfoText(111, "Y"),         // SQL_NEED_LONG_DATA_LEN
    baseInfoLimit(112, 0),          // SQL_MAX_BINARY_LITERAL_LEN
    baseInfoText(113, "N"),         // SQL_LIKE_ESCAPE_CLAUSE
    baseInfoNumber16(114, 1),       // SQL_QUALIFIER_LOCATION
    baseInfoNumber32(115, 0x29),    // SQL_OJ_CAPABILITIES
    baseInfoNumber16(116, 0),       // SQL_ACTIVE_ENVIRONMENTS
    baseInfoNumber32(117, 0),       // SQL_ALTER_DOMAIN
    baseInfoNumber32(118, 1),       // SQL_SQL_CONFORMANCE
    baseInfoNumber32(119, 0),       // SQL_DATETIME_LITERALS
    baseInfoNumber32(120, 0),       // SQL_BATCH_ROW_COUNT
    baseInfoNumber32(121, 0),       // SQL_BATCH_SUPPORT
    baseInfoNumber32(122, 0),       // SQL_CONVERT_WCHAR
    baseInfoNumber32(123, 0),       // SQL_CONVERT_INTERVAL_DAY_TIME
    baseInfoNumber32(124, 0),       // SQL_CONVERT_INTERVAL_YEAR_MONTH
    baseInfoNumber32(125, 0),       // SQL_CONVERT_WLONGVARCHAR
    baseInfoNumber32(126, 0),       // SQL_CONVERT_WVARCHAR
    baseInfoNumber32(127, 0),       // SQL_CREATE_ASSERTION
    baseInfoNumber32(128, 0),       // SQL_CREATE_CHARACTER_SET
    baseInfoNumber32(129, 0),       // SQL_CREATE_COLLATION
    baseInfoNumber32(130, 0),       // SQL_CREATE_DOMAIN
    baseInfoNumber32(131, 0),       // SQL_CREATE_SCHEMA
    baseInfoNumber32(132, 0),       // SQL_CREATE_TABLE
    baseInfoNumber32(133, 0),       // SQL_CREATE_TRANSLATION
    baseInfoNumber32(134, 1),       // SQL_CREATE_VIEW
    baseInfoNumber32(136, 0),       // SQL_DROP_ASSERTION
    baseInfoNumber32(137, 0),       // SQL_DROP_CHARACTER_SET
    baseInfoNumber32(138, 0),       // SQL_DROP_COLLATION
    baseInfoNumber32(139, 0),       // SQL_DROP_DOMAIN
    baseInfoNumber32(140, 0),       // SQL_DROP_SCHEMA
    baseInfoNumber32(141, 1),       // SQL_DROP_TABLE
    baseInfoNumber32(142, 0),       // SQL_DROP_TRANSLATION
    baseInfoNumber32(143, 1),       // SQL_DROP_VIEW
    baseInfoNumber32(144, 0),       // SQL_DYNAMIC_CURSOR_ATTRIBUTES1
    baseInfoNumber32(145, 0),       // SQL_DYNAMIC_CURSOR_ATTRIBUTES2
    baseInfoNumber32(146, 1),       // SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1
    baseInfoNumber32(147, 0x880),   // SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2
    baseInfoNumber32(148, 3),       // SQL_INDEX_KEYWORDS
    baseInfoNumber32(149, 0),       // SQL_INFO_SCHEMA_VIEWS
    baseInfoNumber32(150, 0),       // SQL_KEYSET_CURSOR_ATTRIBUTES1
    baseInfoNumber32(151, 0),       // SQL_KEYSET_CURSOR_ATTRIBUTES2
    baseInfoNumber32(152, 1),       // SQL_ODBC_INTERFACE_CONFORMANCE
    baseInfoNumber32(153, 2),       // SQL_PARAM_ARRAY_ROW_COUNTS
    baseInfoNumber32(154, 3),       // SQL_PARAM_ARRAY_SELECTS
    baseInfoNumber32(155, 0),       // SQL_SQL92_DATETIME_FUNCTIONS
    baseInfoNumber32(156, 0),       // SQL_SQL92_FOREIGN_KEY_DELETE_RULE
    baseInfoNumber32(157, 0),       // SQL_SQL92_FOREIGN_KEY_UPDATE_RULE
    baseInfoNumber32(158, 0),       // SQL_SQL92_GRANT
    baseInfoNumber32(159, 0),       // SQL_SQL92_NUMERIC_VALUE_FUNCTIONS
    baseInfoNumber32(160, 0),       // SQL_SQL92_PREDICATES
    baseInfoNumber32(161, 0),       // SQL_SQL92_RELATIONAL_JOIN_OPERATORS
    baseInfoNumber32(162, 0),       // SQL_SQL92_REVOKE
    baseInfoNumber32(163, 0),       // SQL_SQL92_ROW_VALUE_CONSTRUCTOR
    baseInfoNumber32(164, 0),       // SQL_SQL92_STRING_FUNCTIONS
    baseInfoNumber32(165, 0),       // SQL_SQL92_VALUE_EXPRESSIONS
    baseInfoNumber32(166, 3),       // SQL_STANDARD_CLI_CONFORMANCE
    baseInfoNumber32(167, 0),       // SQL_STATIC_CURSOR_ATTRIBUTES1
    baseInfoNumber32(168, 0),       // SQL_STATIC_CURSOR_ATTRIBUTES2
    baseInfoNumber32(169, 0x40),    // SQL_AGGREGATE_FUNCTIONS
    baseInfoNumber32(170, 3),       // SQL_DDL_INDEX
    baseInfoNumber32(172, 7),       // SQL_INSERT_STATEMENT
    // The framework's own items.
    baseInfoText(1012, ""), baseInfoText(1013, ""), baseInfoText(1014, ""), baseInfoText(1015, ""),
    baseInfoText(1016, "_0123456789"), baseInfoText(1018, ""), baseInfoText(1019, "_0123456789"),
    baseInfoNumber16(1020, 0), baseInfoNumber16(1021, 65535), baseInfoNumber16(1022, 0),
    baseInfoText(1023, "FOR UPDATE OF"), baseInfoNumber16(1024, 1), baseInfoNumber32(1025, 0),
    baseInfoNumber16(1026, 0), baseInfoText(1027, ""),
    baseInfoText(10000, "1995"),  // SQL_XOPEN_CLI_YEAR
    baseInfoNumber32(10001, 1),   // SQL_CURSOR_SENSITIVITY
    baseInfoText(10002, "N"),     // SQL_DESCRIBE_PARAMETER
    baseInfoText(10004, ""),      // SQL_COLLATION_SEQ
    baseInfoNumber16(10005, 0),   // SQL_MAX_IDENTIFIER_LEN
    baseInfoNumber32(10021, 0),   // SQL_ASYNC_MODE
    baseInfoLimit(10022, 0),      // SQL_MAX_ASYNC_CONCURRENT_STATEMENTS
};

constexpr BaseInfoPositions kDefaultPositions = baseInfoPositions(kDefaultEntries);

constexpr BaseInfoTable kDefaultTable = {
    static_cast<std::uint16_t>(sizeof kDefaultEntries / sizeof kDefaultEntries[0]), nullptr,
    kDefaultEntries, kDefaultPositions.of};

}  // namespace

const BaseInfoTable& baseDefaultInfoTable() { return kDefaultTable; }
