// Runs a file of SQL in DuckDB, in the current folder, as a user of DuckDB's Node.js package does,
// then prints what the README's recipe check needs as one JSON object: the columns' types of the
// tables "rows" and "status", their sizes, every date with its row's key, and how many rows find
// their file's status record.
// Usage: node duckdb_recipe.mjs RECIPE.sql  (beside node_modules/@duckdb/node-api)
import { readFileSync } from 'node:fs';
import { DuckDBInstance } from '@duckdb/node-api';

const connection = await (await DuckDBInstance.create(':memory:')).connect();
await connection.run(readFileSync(process.argv[2], 'utf8'));
const all = async (sql) => (await connection.runAndReadAll(sql)).getRows();
const number = (value) => Number(value);
const seen = {
  types: await all(`SELECT table_name, column_name, data_type FROM information_schema.columns
                    WHERE table_name IN ('rows', 'status')`),
  rows: number((await all('SELECT count(*) FROM rows'))[0][0]),
  status: number((await all('SELECT count(*) FROM status'))[0][0]),
  dates: (await all(`SELECT fileIndex, index, strftime(fileDate, '%Y-%m-%dT%H:%M:%S.%g') FROM rows
                     WHERE fileDate IS NOT NULL`)).map(([file, index, date]) => [number(file), number(index), date]),
  joined: number((await all('SELECT count(*) FROM rows JOIN status USING (fileIndex)'))[0][0]),
};
console.log(JSON.stringify(seen));
