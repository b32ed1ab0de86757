// Prints one table as read by the npm package mdb-reader, as JSON lines: first a summary
// {tables, rowCount, columns}, then one array per row in column order (null stays null,
// dates as ISO strings, binary values as upper-case hex).
// usage: QUNMA_MDB_READER_DIR=<node_modules/mdb-reader> node read_mdb_reader.mjs FILE TABLE
import { existsSync, readFileSync } from "fs";
import { pathToFileURL } from "url";

const dir = process.env.QUNMA_MDB_READER_DIR;
if (!dir || !existsSync(dir + "/lib/node/index.js")) {
    process.stderr.write(`mdb-reader not found in QUNMA_MDB_READER_DIR='${dir ?? ""}'\n`);
    process.exit(3);
}
const { default: MDBReader } = await import(pathToFileURL(dir + "/lib/node/index.js").href);
const [, , file, name] = process.argv;
const reader = new MDBReader(readFileSync(file));
const table = reader.getTable(name);
const columns = table.getColumnNames();
const lines = [JSON.stringify({ tables: reader.getTableNames(), rowCount: table.rowCount,
                                columns: table.getColumns().map((c) => ({ name: c.name, type: c.type })) })];
for (const row of table.getData()) {
    lines.push(JSON.stringify(columns.map((c) => (row[c] instanceof Date ? row[c].toISOString()
        : row[c] instanceof Uint8Array ? Buffer.from(row[c]).toString("hex").toUpperCase() : row[c]))));
}
process.stdout.write(lines.join("\n") + "\n");
