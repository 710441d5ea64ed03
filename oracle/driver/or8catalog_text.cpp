// The dictionary query texts of the catalog functions: tables, columns, statistics, the ROWID
// test, keys, and the shared pieces (link suffix, literals, LIKE predicates).
#include "or8catalog_text.h"

#include <cstring>

#include "catalog/basecatalog_tables.h"
#include "sqltext/baseidentifier.h"
#include "or8catalog_writer.h"

// Writes the SQL that reads Oracle's dictionary views. Most builders append to the caller's
// NxString through an Or8QueryWriter and return its status once at the end. The context chooses
// the view family, says whether remarks are wanted, and carries the link suffix, which
// appendDbLink makes beforehand and which follows each view name the context serves. Search
// patterns are written as quoted literals followed by an escape clause, so the prefix before them
// must end in "like". The order of each select list is a contract with the code that reads the
// columns by number.
bool or8IsDbLinkName(const char* catalog) {
  if (catalog == nullptr || *catalog == '\0') return false;
  for (const char* p = catalog; *p != '\0'; ++p) {
    const char c = *p;
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    // The suffix is written into the query without quotes, so the name may hold nothing that ends
    // it: "SALES.WORLD" passes, while a blank, a quote or a second '@' is refused. Plain ASCII
    // ranges keep the test independent of the locale.
    if (!letter && !digit && c != '_' && c != '$' && c != '#' && c != '.') return false;
  }
  return true;
}

// Has three outcomes: success with an empty suffix when no link is named, success with a suffix
// such as "@SALES", or failure. On failure, refused tells a bad name (true) from a failed append
// (false).
NxStatus appendDbLink(NxString* suffix, const char* catalog, bool metadataId, bool* refused) {
  *refused = false;
  // Drops text left from an earlier call, so that success without a link really means an empty
  // suffix.
  suffix->changeBytes(0, suffix->length(), nullptr, 0);
  if (catalog == nullptr || *catalog == '\0') return NxSuccess;
  // "%" stands for no particular catalog only while arguments are patterns. With metadataId it is
  // taken as a name and goes on to the check below, which refuses it.
  if (std::strcmp(catalog, "%") == 0 && !metadataId) return NxSuccess;
  if (!or8IsDbLinkName(catalog)) {
    *refused = true;
    return NxFailure;
  }
  if (suffix->concat('@') != NxSuccess || suffix->concat(catalog) != NxSuccess) return NxFailure;
  return NxSuccess;
}

// The explicit length lets a caller quote just a part of a longer string.
NxStatus or8AppendLiteral(NxString* out, const char* text, std::uint32_t length) {
  return out->addQuotedBytes(NxSubString(text, length), '\'');
}

NxStatus or8AppendLiteral(NxString* out, const char* text) {
  // Null becomes an empty literal, so the SQL still has an operand in this place.
  const char* value = text != nullptr ? text : "";
  return or8AppendLiteral(out, value, static_cast<std::uint32_t>(std::strlen(value)));
}

// The server receives a single backslash. Oracle's LIKE has no escape character by default, so
// without this clause a pattern such as A\_B would not match the name A_B.
NxStatus appendLikeEscape(NxString* out) { return out->concat("escape'\\'"); }

// Each prefix must bring its own "and", column and operator, as only the operand and the escape
// clause are added. The current user takes precedence over the pattern, and a null or empty
// pattern or name adds no condition.
NxStatus appendOwnerPredicate(NxString* out, const char* ownerPrefix, const char* namePrefix,
                              const Or8Owner& owner, const char* name) {
  Or8QueryWriter text(out);
  if (owner.currentUser) {
    // USER stays unquoted so that the server evaluates it as the session's user; in quotes it
    // would be compared as a plain word.
    text << ownerPrefix << " USER ";
    text.escape();
  } else if (owner.pattern != nullptr && *owner.pattern != '\0') {
    text << ownerPrefix;
    text.literal(owner.pattern);
    text.escape();
  }
  if (name != nullptr && *name != '\0') {
    // A package member's name filters by its package: the text before the point.
    const char* point = std::strchr(name, '.');
    // "PKG.PROC" gives length 3 and filters by 'PKG'; "PROC" has no point and is used whole.
    const auto length =
        static_cast<std::uint32_t>(point != nullptr ? point - name : std::strlen(name));
    text << namePrefix;
    text.literal(name, length);
    text.escape();
  }
  return text.status();
}

NxStatus appendPublicOwnerPredicate(NxString* out, const char* ownerPrefix, const char* namePrefix,
                                    const char* schemaPattern, const char* namePattern,
                                    bool usePublic) {
  Or8Owner owner;
  // With usePublic the schema pattern is ignored altogether, not combined with PUBLIC.
  owner.pattern = usePublic ? "PUBLIC" : schemaPattern;
  return appendOwnerPredicate(out, ownerPrefix, namePrefix, owner, namePattern);
}

NxStatus or8DbaProbeQuery(NxString* out, const char* link) {
  Or8QueryWriter text(out);
  // Can run only where the user may read the DBA views, in the database named by the link. The
  // link must be a finished suffix, since it is appended as it stands.
  text << "select 1 from sys.dba_catalog" << link;
  return text.status();
}

// Builds up to two selects with the same four columns, one for tables and views and one for
// synonyms. A mask with none of these types leaves the text without a query.
NxStatus or8TablesQuery(NxString* out, const Or8CatalogContext& context, const char* schemaPattern,
                        const char* tablePattern, std::uint32_t typeMask) {
  using namespace BaseTableTypes;
  // Every type (the listing of SQLColumns): tables, views and synonyms of every owner.
  const bool everyType = (typeMask & EveryType) != 0;
  // Widening the mask also switches off the owner restriction of the first select, because table
  // and system are then both set; the synonym select tests everyType for the same purpose.
  if (everyType) typeMask |= Table | View | SystemTable | Synonym;
  const bool table = (typeMask & Table) != 0;
  const bool view = (typeMask & View) != 0;
  const bool system = (typeMask & SystemTable) != 0;
  // An empty schema names the objects without an owner of their own: the public synonyms.
  const char* owner = schemaPattern;
  if (owner != nullptr && *owner == '\0') owner = "PUBLIC";
  const bool hasTable = tablePattern != nullptr && *tablePattern != '\0';

  Or8QueryWriter text(out);
  if (table || view || system) {
    // Only the comments view has remarks. The NULL in their place keeps four columns, which the
    // union below relies on.
    text << "select owner,table_name,table_type," << (context.remarks ? "comments" : "NULL")
         << " from sys." << text.views(context) << (context.remarks ? "_tab_comments" : "_catalog")
         << context.link << " where table_type in('~'";
    // The '~' opens the list so that each type can be added with a leading comma: tables and views
    // together give in('~','TABLE','VIEW').
    if (table || system) text << ",'TABLE'";
    if (view) text << ",'VIEW'";
    text << ")";
    // The dictionary marks system tables as 'TABLE' too, so the owner tells them apart. Tables
    // alone exclude SYS and SYSTEM, system tables alone require them, and both together need no
    // condition. The condition covers views as well.
    if (!system) {
      text << "and owner not in('SYS','SYSTEM')";
    } else if (!table) {
      text << "and owner in('SYS','SYSTEM')";
    }
    if (owner != nullptr) {
      text << "and owner like";
      text.literal(owner);
      text.escape();
    }
    if (hasTable) {
      text << "and table_name like";
      text.literal(tablePattern);
      text.escape();
    }
    // Written only inside the first branch, so a listing of synonyms alone does not start with a
    // stray union.
    if ((typeMask & Synonym) != 0) text << " union all ";
  }
  if ((typeMask & Synonym) != 0) {
    // The join keeps only synonyms whose target is found in the tables view; a synonym for a view
    // or a procedure is not listed.
    text << "select a.owner,a.synonym_name,'SYNONYM',NULL from sys." << text.views(context)
         << "_synonyms" << context.link << " a, sys." << text.views(context) << "_tables"
         << context.link << " b where a.table_owner=b.owner and a.table_name=b.table_name ";
    if (!everyType) {
      // A synonym counts as a system one if either its owner or the owner of its target is SYS or
      // SYSTEM, so a PUBLIC synonym for a SYS table is left out of an ordinary listing.
      if (!system) {
        text << "and a.owner not in('SYS','SYSTEM')and a.table_owner not in('SYS','SYSTEM')";
      } else if (!table) {
        text << "and(a.owner in('SYS','SYSTEM')or a.table_owner in('SYS','SYSTEM'))";
      }
    }
    if (owner != nullptr) {
      text << "and a.owner like";
      text.literal(owner);
      text.escape();
    }
    if (hasTable) {
      text << "and a.synonym_name like";
      text.literal(tablePattern);
      text.escape();
    }
  }
  return text.status();
}

NxStatus or8SchemasQuery(NxString* out, const Or8CatalogContext& context) {
  Or8QueryWriter text(out);
  // With remarks, only schemas that own some object appear; otherwise every visible user does,
  // even one with no objects. Neither text uses context.link, so both read the local database.
  if (context.remarks) {
    text << "select distinct owner from sys." << (context.dba ? "dba_catalog" : "all_catalog");
  } else {
    text << "select username from sys.all_users where username<>'_NEXT_USER'";
  }
  return text.status();
}

NxStatus or8CatalogsQuery(NxString* out) {
  Or8QueryWriter text(out);
  // Takes the links that are public or belong to the session's user. The select from dual gives
  // the result a row even when no link exists.
  text << "select distinct db_link from sys.all_db_links where owner in('PUBLIC',user)"
       << " union select '' from dual";
  return text.status();
}

NxStatus or8ColumnsQuery(NxString* out, const Or8CatalogContext& context, const char* schemaPattern,
                         const char* tablePattern, const char* columnPattern) {
  Or8QueryWriter text(out);
  // Both variants yield eleven columns, with NULLs for the comment and the default when remarks
  // are off, so column numbers stay the same. The names qualified with "a." occur in both joined
  // views and would otherwise be ambiguous.
  text << "select a.owner,a.table_name,a.column_name,data_type,data_length,data_precision,"
          "data_scale,nullable,"
       << (context.remarks ? "comments,data_default,column_id from sys."
                           : "NULL,NULL,column_id from sys.")
       << text.views(context) << "_tab_columns" << context.link;
  if (context.remarks) {
    text << " a,sys." << text.views(context) << "_col_comments" << context.link
         << " b where a.owner=b.owner and a.table_name=b.table_name and "
            "a.column_name=b.column_name ";
  } else {
    // The condition that is always true gives the statement its "where", so every predicate below
    // can start with "and" as in the joined variant.
    text << " a where 1=1 ";
  }
  const struct {
    const char* prefix;
    const char* pattern;
  } predicates[] = {{"and a.owner like", schemaPattern},
                    {"and a.table_name like", tablePattern},
                    {"and a.column_name like", columnPattern}};
  for (const auto& predicate : predicates) {
    // Only null means no filter. An empty pattern is still written, unlike the table pattern in
    // or8TablesQuery, and matches nothing because Oracle treats '' as null.
    if (predicate.pattern == nullptr) continue;
    text << predicate.prefix;
    text.literal(predicate.pattern);
    text.escape();
  }
  text << "order by 1,2,column_id";
  return text.status();
}

NxStatus or8StatisticsQuery(NxString* out, const Or8CatalogContext& context, const char* schema,
                            const char* table, bool uniqueOnly, bool indexRowsOnly) {
  Or8QueryWriter text(out);
  // Eight columns, matched one for one by the table row below. The sixth tells the rows apart: 3
  // for an index column, 0 for the table itself. The filter uses the table's owner, as an index
  // may belong to another schema.
  text << "select a.table_owner,a.table_name,uniqueness,a.owner,a.index_name,3,column_position,"
          "column_name from sys."
       << text.views(context) << "_indexes" << context.link << " a,sys." << text.views(context)
       << "_ind_columns" << context.link
       << " b where a.owner=index_owner and a.index_name=b.index_name and a.table_owner=";
  text.ownerOrUser(schema);
  text << "and a.table_name=";
  text.literal(table);
  // Applies to the index select alone; the table row is still added when only unique indexes are
  // wanted.
  if (uniqueOnly) text << "and uniqueness='UNIQUE'";
  if (!indexRowsOnly) {
    text << "union all select c.owner,c.table_name,NULL,NULL,NULL,0,0,NULL from sys."
         << text.views(context) << "_tables" << context.link << " c where c.owner=";
    text.ownerOrUser(schema);
    text << "and c.table_name=";
    text.literal(table);
  }
  return text.status();
}

// Schema HR, table EMP and catalog SALES give SELECT ROWID FROM "HR"."EMP"@"SALES". Since the
// names are always quoted, they must have the exact case stored in the dictionary.
NxStatus or8SpecialColumnsQuery(NxString* out, const char* catalog, const char* schema,
                                const char* table) {
  const auto identifier = [out](const char* name) {
    return baseAppendIdentifier(out, name, static_cast<std::uint32_t>(std::strlen(name)), '"',
                                BaseQuoteAlways);
  };
  if (out->concat("SELECT ROWID FROM ") != NxSuccess) return NxFailure;
  // Without a schema the name stays unqualified, and the server resolves it for the session's
  // user.
  if (schema != nullptr && *schema != '\0') {
    if (identifier(schema) != NxSuccess || out->concat('.') != NxSuccess) return NxFailure;
  }
  if (identifier(table != nullptr ? table : "") != NxSuccess) return NxFailure;
  if (catalog != nullptr && *catalog != '\0') {
    if (out->concat('@') != NxSuccess || identifier(catalog) != NxSuccess) return NxFailure;
  }
  return NxSuccess;
}

NxStatus or8PrimaryKeysQuery(NxString* out, const Or8CatalogContext& context, const char* schema,
                             const char* table) {
  Or8QueryWriter text(out);
  // Gives one row for each key column. The constraint name is unique only within its owner, so the
  // join needs both. There is no order by; b.position carries the place in the key.
  text << "select a.owner,a.table_name,b.column_name,b.position,a.constraint_name from sys."
       << text.views(context) << "_constraints" << context.link << " a,sys." << text.views(context)
       << "_cons_columns" << context.link
       << " b where a.owner=b.owner and a.constraint_name=b.constraint_name and "
          "a.constraint_type='P'and a.owner=";
  text.ownerOrUser(schema);
  text << "and a.table_name=";
  text.literal(table);
  return text.status();
}

NxStatus or8ForeignKeysQuery(NxString* out, const Or8CatalogContext& context, const char* pkSchema,
                             const char* pkTable, const char* fkSchema, const char* fkTable) {
  Or8QueryWriter text(out);
  text << "select a.owner,a.table_name,b.column_name,c.owner,c.table_name,d.column_name,"
          "b.position,c.delete_rule,c.constraint_name,a.constraint_name from sys.";
  const char* views[] = {"_constraints", "_cons_columns", "_constraints", "_cons_columns"};
  const char* aliases[] = {" a,sys.", " b,sys.", " c,sys.", " d"};
  // Each alias text ends one view and opens the next with ",sys."; the first "sys." comes from the
  // select text and the last alias opens nothing. The two arrays must therefore stay in step.
  for (int i = 0; i < 4; ++i) {
    text << text.views(context) << views[i] << context.link << aliases[i];
  }
  // Aliases a and b are the primary key and its columns, c and d the foreign key and its columns.
  // Matching the positions pairs the columns: a two-column key gives two rows, not four. Type 'P'
  // leaves out foreign keys that refer to a unique constraint.
  text << " where a.owner=b.owner and a.constraint_name=b.constraint_name and c.owner=d.owner "
          "and c.constraint_name=d.constraint_name and a.constraint_type='P'and "
          "c.constraint_type='R'and a.constraint_name=c.r_constraint_name and "
          "a.owner=c.r_owner and b.position=d.position ";
  // Each side is filtered only if its table is given, and its schema is ignored otherwise. The
  // primary table alone lists all keys that refer to it, the foreign table alone lists its own
  // keys, and both together list the keys between the two.
  if (pkTable != nullptr) {
    text << "and a.owner=";
    text.ownerOrUser(pkSchema);
    text << "and a.table_name=";
    text.literal(pkTable);
  }
  if (fkTable != nullptr) {
    text << "and c.owner=";
    text.ownerOrUser(fkSchema);
    text << "and c.table_name=";
    text.literal(fkTable);
  }
  return text.status();
}
